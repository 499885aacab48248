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

// Whether the program under test is a Windows build: a peld.exe run through Wine (its text
// outputs have CR LF line ends, so PELD_TEXT_CRLF is set), or the tests themselves built for
// Windows. End-to-end tests of what only POSIX systems do (/dev/full, file permissions) skip
// there; those of Windows path syntax run there only.
bool under_windows();

run_result run_binary(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, const std::string& input = "");

// The same with files limited to `kib` KiB, the signal of a file grown too large ignored, so
// that a write beyond the limit fails as on a full disk (POSIX shells only).
run_result run_binary_with_file_limit(const std::filesystem::path& folder,
                                      const std::vector<std::string>& arguments,
                                      const std::string& input, int kib);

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
