#pragma once
// Runs the built peld in a folder of its own and collects what it did: the exit status and both
// streams. The command comes from PELD_UNDER_TEST when set (for example "wine /path/peld.exe"),
// otherwise it is the binary that CMake built.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace peld::test {

struct run_result {
    int status = -1;    // exit status; -1 when the process did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
    long peak_kib = -1; // peak resident memory, from run_binary_measured only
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

// The same, with the peak resident memory of the program's process in peak_kib (POSIX only,
// and not through Wine: the figure would be Wine's; -1 there). A run that goes wrong must not
// take the machine with it: files are limited to `file_kib` KiB (a write beyond fails, as on a
// full disk), and with `memory_kib` above 0 the address space to that many KiB (an allocation
// beyond fails; not for a build under the address sanitizer, whose shadow memory is terabytes
// of address space).
run_result run_binary_measured(const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments, long file_kib,
                               long memory_kib);

// A run started in its folder and left working, to be signalled (POSIX only). Standard input is
// `input` through a pipe, kept open when `keep_input_open` so that a question after it waits;
// the outputs are dropped. SIGINT, SIGTERM and SIGHUP start at their default actions.
class background_run {
  public:
    background_run(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::string& input = "", bool keep_input_open = false);
    ~background_run(); // a run still working is killed
    background_run(const background_run&) = delete;
    background_run& operator=(const background_run&) = delete;

    bool running();
    void send(int signal_number);
    // Waits for the end: the status a shell reports, 128 + the signal's number for a run
    // ended by a signal.
    int wait();
    bool ended_by_signal() const { return signalled_; }

  private:
    int pid_ = -1;
    int input_ = -1; // the pipe's end that writes to the run
    bool ended_ = false;
    bool signalled_ = false;
    int status_ = -1;
    void note(int raw);
};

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

// The names of the files in `folder`.
std::set<std::string> files_in(const std::filesystem::path& folder);

} // namespace peld::test
