#pragma once
// Runs the built peld in a folder of its own and collects what it did: the exit status and both
// streams. The command comes from PELD_UNDER_TEST when set (for example "wine /path/peld.exe"),
// otherwise it is the binary that CMake built.
#include <filesystem>
#include <string>
#include <vector>

namespace peld::test {

struct run_result {
    int status = -1; // exit status; -1 when the process did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

run_result run_binary(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, const std::string& input = "");

// A fresh empty folder under the system's temporary folder, removed with the object.
class temp_folder {
  public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace peld::test
