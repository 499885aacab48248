/*
 * Runs the program under test through a shell, either to its end or in the background. Runs to the
 * end meet in run_command, which builds one command line, passes the three streams through files
 * in a `.run` subfolder and deletes that before returning. Background runs are spawned with a pipe
 * as standard input, and the object keeps the process id until the child has been reaped. From
 * then on `ended_` bars any further signal or wait on that id, and the stored status answers
 * instead.
 */
#include "run_binary.hpp"

#include "map_builder.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace peld::test {

namespace {

// Inside single quotes the shell takes everything literally but the single quote itself, which has
// to close the string, stand escaped and reopen it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string command_under_test() {
    // Goes in unquoted, so that the shell splits a value such as "wine /path/peld.exe" into words;
    // an empty value counts as unset.
    if (const char* command = std::getenv("PELD_UNDER_TEST"); command && *command) return command;
    return shell_quoted(PELD_BINARY);
}

} // namespace

bool under_windows() {
#ifdef _WIN32
    return true;
#else
    const char* crlf = std::getenv("PELD_TEXT_CRLF");
    return crlf != nullptr && *crlf != '\0';
#endif
}

namespace {

run_result run_command(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments, const std::string& input,
                       const std::string& prefix, bool measured = false) {
    // The redirections below are opened after the cd, so `folder` has to be absolute for these
    // paths to still lead here.
    const auto io = folder / ".run";
    std::filesystem::create_directories(io);
    write_file((io / "in").string(), input);
    // Built up piece by piece: g++ 12 warns wrongly on "literal" + std::string&& here.
    std::string command = prefix;
    // Limits in the prefix are set in the shell itself and inherited by what it starts. They cover
    // the redirected output files too, but not the input file, which is already written.
    command += "cd ";
    command += shell_quoted(folder.string());
    command += " && ";
#ifdef PELD_PEAK_MEMORY
    if (measured) {
        command += shell_quoted(PELD_PEAK_MEMORY);
        command += ' ';
        command += shell_quoted((io / "peak").string());
        command += ' ';
    }
#endif
    command += command_under_test();
    for (const auto& argument : arguments) {
        command += ' ';
        command += shell_quoted(argument);
    }
    for (const auto& [redirect, file] : {std::pair{" < ", "in"}, {" > ", "out"}, {" 2> ", "err"}}) {
        command += redirect;
        command += shell_quoted((io / file).string());
    }
    const int raw = std::system(command.c_str());
    run_result result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = read_text_output((io / "out").string());
    result.err = read_text_output((io / "err").string());
    // Without PELD_PEAK_MEMORY nothing writes this file, and peak_kib stays -1.
    if (measured && std::filesystem::exists(io / "peak"))
        result.peak_kib = std::stol(read_file((io / "peak").string()));
    // Leaves the folder with just the program's own files, so a later files_in does not list
    // `.run`.
    std::filesystem::remove_all(io);
    return result;
}

} // namespace

run_result run_binary(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, const std::string& input) {
    return run_command(folder, arguments, input, "");
}

run_result run_binary_measured(const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments, long file_kib,
                               long memory_kib) {
    // An ignored signal stays ignored across exec, so the trap reaches the program. The && keeps
    // the program from running at all when a limit cannot be set.
    std::string limits = "trap '' XFSZ; ulimit -f " + std::to_string(file_kib) + " && ";
    if (memory_kib > 0) limits += "ulimit -v " + std::to_string(memory_kib) + " && ";
    return run_command(folder, arguments, "", limits, !under_windows());
}

run_result run_binary_with_file_limit(const std::filesystem::path& folder,
                                      const std::vector<std::string>& arguments,
                                      const std::string& input, int kib) {
    // ulimit counts blocks of 1024 bytes in bash and dash alike.
    return run_command(folder, arguments, input,
                       "trap '' XFSZ; ulimit -f " + std::to_string(kib) + " && ");
}

background_run::background_run(const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments, const std::string& input,
                               bool keep_input_open) {
    // exec: the shell becomes the program, so the signals reach it.
    std::string command = "cd ";
    command += shell_quoted(folder.string());
    command += " && exec ";
    command += command_under_test();
    for (const auto& argument : arguments) {
        command += ' ';
        command += shell_quoted(argument);
    }
    command += " > /dev/null 2> /dev/null";
    int ends[2];
    if (pipe(ends) != 0) {
        ended_ = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    // If the child kept its copy of the writing end, its standard input would never come to an
    // end.
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, number);
    sigemptyset(&none);
    // Ignored and blocked signals are inherited through exec; without these two settings a test
    // runner that ignores SIGINT, say, would pass that on to the run.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string shell = "/bin/sh", option = "-c";
    char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    input_ = ends[1];
    // With pid_ at -1 a kill would go to every process the user may signal, so a failed start has
    // to count as ended.
    if (pid_ < 0) ended_ = true;
    // Short enough for the pipe's buffer: written at once. A run that has ended already must
    // not end the tests with SIGPIPE.
    if (!input.empty()) {
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
        const ssize_t written = write(input_, input.data(), input.size());
        static_cast<void>(written);
        // The signal's action belongs to the whole process, hence the earlier one is put back at
        // once.
        sigaction(SIGPIPE, &before, nullptr);
    }
    if (!keep_input_open) {
        close(input_);
        input_ = -1;
    }
}

background_run::~background_run() {
    if (input_ >= 0) close(input_);
    if (ended_) return;
    // SIGKILL cannot be caught, so the wait that reaps the child does not hang on a run that
    // ignores gentler signals.
    kill(pid_, SIGKILL);
    wait();
}

// Decodes a raw wait status once the child is reaped: an exit with 3 gives 3, an end by SIGTERM
// (15) gives 143.
void background_run::note(int raw) {
    ended_ = true;
    if (WIFEXITED(raw)) status_ = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) {
        signalled_ = true;
        status_ = 128 + WTERMSIG(raw);
    }
}

bool background_run::running() {
    if (ended_) return false;
    int raw = 0;
    // WNOHANG makes waitpid return 0 while the child still works; a finished child is reaped here,
    // and its status kept for wait().
    if (waitpid(pid_, &raw, WNOHANG) == pid_) note(raw);
    return !ended_;
}

void background_run::send(int signal_number) {
    if (!ended_) kill(pid_, signal_number);
}

int background_run::wait() {
    int raw = 0;
    while (!ended_) {
        const pid_t done = waitpid(pid_, &raw, 0);
        if (done == pid_)
            note(raw);
        else if (done < 0 && errno != EINTR)
            ended_ = true;
    }
    return status_;
}

temp_folder::temp_folder() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    // The counter keeps folders of one process apart even if the random number repeats; the random
    // number separates test processes running side by side.
    path_ = std::filesystem::temp_directory_path() /
            ("peld-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the whole test program.
    std::filesystem::remove_all(path_, ignored);
}

// Looks at the top level alone: a subfolder is listed by its name, its contents are not.
std::set<std::string> files_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace peld::test
