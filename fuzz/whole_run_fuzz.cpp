// A whole run of peld, in-process, in the target's private folder. The input holds, in order and
// separated by the separator: the arguments (NUL-separated; none when empty), standard input, the
// experiment file's name and bytes, the map file's name and bytes. A name that is empty, or that no
// file can have, writes no file. Every "/" becomes "_", so that nothing leaves the folder.
#include "driver/program.hpp"
#include "fuzz_input.hpp"
#include "private_folder.hpp"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace peld;

enum part { ARGUMENTS, STANDARD_INPUT, EXP_NAME, EXP_BYTES, MAP_NAME, MAP_BYTES, PARTS };

// The exit status, both streams and every file the run left.
std::string run_once(const std::vector<std::string_view>& parts) {
    fuzz::private_folder& folder = fuzz::the_private_folder();
    folder.empty();
    if (!parts[EXP_NAME].empty()) folder.write(std::string(parts[EXP_NAME]), parts[EXP_BYTES]);
    if (!parts[MAP_NAME].empty()) folder.write(std::string(parts[MAP_NAME]), parts[MAP_BYTES]);

    std::vector<std::string> arguments = fuzz::split_arguments(parts[ARGUMENTS]);
    for (std::string& argument : arguments) argument = fuzz::confined(argument);
    std::istringstream in(fuzz::confined(parts[STANDARD_INPUT]));
    std::ostringstream out, err;
    int status;
    {
        const fuzz::private_folder::inside here(folder);
        status = run_peld(arguments, in, out, err);
    }

    if (status != 0 && status != 1) {
        std::fprintf(stderr, "peld fuzz: a run ended with status %d\n", status);
        std::abort();
    }
    std::string told = std::to_string(status) + '\0' + out.str() + '\0' + err.str() + '\0';
    told += folder.contents();
    folder.empty();
    return told;
}

} // namespace

// A header may ask for a resampled grid of up to 2^31 - 1 points, tens of gigabytes of text, and
// the writers rightly write it. Files here are limited to 1 MB: a write beyond fails and the run
// must end with "Error writing", at once. Under the sanitizers the two runs of an XD grid of 2.6
// million points then take well under a second, far from the timeout of 5 s; with 16 MB they
// took 3 s, and more than 5 s on a loaded machine.
//
// The writers' worker threads are left out (PELD_THREADS=1): the fuzz build's coverage callbacks
// update tables that every thread shares, which makes a piece formatted on eight threads take
// some fifty times as long as on one, and an input near the timeout then passes it. The tests run
// the threads, and the thread sanitizer checks them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PELD_THREADS", "1", 1);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The signal for a file too large is ignored, so the write fails instead; libFuzzer sets its
    // own handler after the initialisation above, so this is done for every input.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto parts = fuzz::split_parts({reinterpret_cast<const char*>(data), size}, PARTS);
    fuzz::require_same(run_once(parts), run_once(parts), "the outcome of a whole run");
    return 0;
}
