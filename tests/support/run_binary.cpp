#include "run_binary.hpp"

#include "map_builder.hpp"

#include <atomic>
#include <cstdlib>
#include <random>
#include <sys/wait.h>

namespace peld::test {

namespace {

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string command_under_test() {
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
                       const std::string& prefix) {
    const auto io = folder / ".run";
    std::filesystem::create_directories(io);
    write_file((io / "in").string(), input);
    // Built up piece by piece: g++ 12 warns wrongly on "literal" + std::string&& here.
    std::string command = prefix;
    command += "cd ";
    command += shell_quoted(folder.string());
    command += " && ";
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
    std::filesystem::remove_all(io);
    return result;
}

} // namespace

run_result run_binary(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, const std::string& input) {
    return run_command(folder, arguments, input, "");
}

run_result run_binary_with_file_limit(const std::filesystem::path& folder,
                                      const std::vector<std::string>& arguments,
                                      const std::string& input, int kib) {
    // ulimit counts blocks of 1024 bytes in bash and dash alike.
    return run_command(folder, arguments, input,
                       "trap '' XFSZ; ulimit -f " + std::to_string(kib) + " && ");
}

temp_folder::temp_folder() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("peld-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace peld::test
