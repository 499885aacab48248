// Runs a program and writes the peak resident memory that it took, in KiB, to a file:
//   peld_peak_memory REPORT PROGRAM [ARGUMENTS...]
// The program's own streams are this one's; the exit status is the program's (128 + the signal's
// number when a signal ended it). The figure is the kernel's ru_maxrss of that one process,
// from wait4, so no other run of the tests counts in it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    if (std::FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", static_cast<long>(usage.ru_maxrss)); // KiB on Linux
        std::fclose(report);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 2;
}
