#pragma once
// The one folder a fuzz target works in: made under the system's temporary folder (TMPDIR) when
// first used, emptied before every input and removed when the process ends normally.
#include <filesystem>
#include <string>
#include <string_view>

namespace peld::fuzz {

class private_folder {
  public:
    private_folder();
    ~private_folder();
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Makes the folder the current one for the lifetime of the returned guard, so that a whole
    // run, which opens its files by plain names, finds and writes them in here. libFuzzer writes
    // a crash's input relative to the current folder too: give it an absolute -artifact_prefix.
    class inside {
      public:
        explicit inside(const private_folder& folder);
        ~inside();
        inside(const inside&) = delete;
        inside& operator=(const inside&) = delete;

      private:
        std::filesystem::path previous_;
    };

    // Removes everything in the folder.
    void empty();

    // Writes `bytes` to the plain file `name` in the folder.
    void write(const std::string& name, std::string_view bytes);

    // Every file in the folder, sorted by name, each as its name, a NUL and its bytes, so that two
    // runs can be compared whole.
    std::string contents() const;

  private:
    std::filesystem::path path_;
};

// The process's folder, made on first use.
private_folder& the_private_folder();

// Aborts, naming `what`, when the two results of one input differ.
void require_same(const std::string& first, const std::string& second, const char* what);

} // namespace peld::fuzz
