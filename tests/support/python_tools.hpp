#pragma once
// The external programs that read peld's outputs back in the tests: a Python with gemmi (or
// numpy), gemmi's own command-line program, and PyMOL. Each is looked for once; a test that needs
// one that is missing skips.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace peld::test {

inline bool command_succeeds(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

// A Python that can import gemmi (Debian's python3-gemmi serves the system Python, which need
// not be the first python3 on the path), or none. PELD_PYTHON names one to try first.
inline std::string python_with_gemmi() {
    std::vector<std::string> candidates;
    if (const char* chosen = std::getenv("PELD_PYTHON"); chosen && *chosen)
        candidates.emplace_back(chosen);
    candidates.insert(candidates.end(), {"python3", "/usr/bin/python3"});
    for (const std::string& python : candidates)
        if (command_succeeds(python + " -c 'import gemmi'")) return python;
    return {};
}

// A Python that can import every module named (numpy: Debian's python3-numpy), or none; tried
// in the same order.
inline std::string python_with(const std::vector<std::string>& modules) {
    std::vector<std::string> candidates;
    if (const char* chosen = std::getenv("PELD_PYTHON"); chosen && *chosen)
        candidates.emplace_back(chosen);
    candidates.insert(candidates.end(), {"python3", "/usr/bin/python3"});
    std::string imports;
    for (const std::string& module : modules) imports += "import " + module + "; ";
    for (const std::string& python : candidates)
        if (command_succeeds(python + " -c '" + imports + "'")) return python;
    return {};
}

// gemmi's program (Debian's gemmi package), or none.
inline std::string gemmi_program() {
    for (const char* gemmi : {"gemmi", "/usr/bin/gemmi"})
        if (command_succeeds(std::string(gemmi) + " map --version")) return gemmi;
    return {};
}

// What a command prints on standard output and standard error.
inline std::string output_of(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The command that runs a Python script inside PyMOL without a window ("<command> script.py --
// arguments"), or none. Debian's pymol starts the first python3 on the path, which may lack
// PyMOL's modules; the system Python is tried then. PyMOL's exit status does not tell whether
// its commands worked, so the probe looks at what it prints.
inline std::string pymol_command() {
    const std::vector<std::string> candidates = {"pymol -cq", "/usr/bin/python3 -m pymol -cq"};
    for (const std::string& pymol : candidates)
        if (output_of(pymol + " -d 'from pymol import cmd; print(\"pymol-\" + \"ready\")'")
                .find("pymol-ready") != std::string::npos)
            return pymol;
    return {};
}

} // namespace peld::test
