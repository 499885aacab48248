// Runs a command a number of times and reports its median, fastest and slowest wall time and the
// largest peak resident set of any run, as the benchmark needs them: one line,
//   median_seconds min_seconds max_seconds peak_rss_kib
// Files named with --remove are deleted before every run (outside the timing), so that each run
// creates its output anew. A run that does not exit with status 0 ends the timing with status 3.
// Linux (fork, execvp, wait4); built only for the benchmark.
//
//   bench_timer runs [--remove file]... -- command [argument...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_timer runs [--remove file]... -- command [argument...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<std::string> removed;
    int at = 2;
    for (; at < argc && std::string(argv[at]) != "--"; ++at) {
        if (std::string(argv[at]) == "--remove" && at + 1 < argc) removed.emplace_back(argv[++at]);
    }
    if (runs < 1 || at + 1 >= argc) {
        std::fprintf(stderr, "bench_timer: need a positive run count and a command after --\n");
        return 2;
    }
    char** command = argv + at + 1;

    std::vector<double> seconds;
    long peak_kib = 0;
    for (int run = 0; run < runs; ++run) {
        for (const std::string& name : removed) unlink(name.c_str());
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0) {
            std::perror("bench_timer: fork");
            return 3;
        }
        if (child == 0) {
            execvp(command[0], command);
            std::perror("bench_timer: exec");
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child) {
            std::perror("bench_timer: wait4");
            return 3;
        }
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_timer: %s ended with %s %d\n", command[0],
                         WIFEXITED(status) ? "status" : "signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            return 3;
        }
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        peak_kib = std::max(peak_kib, static_cast<long>(usage.ru_maxrss));
    }
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    const double median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    std::printf("%.6f %.6f %.6f %ld\n", median, seconds.front(), seconds.back(), peak_kib);
    return 0;
}
