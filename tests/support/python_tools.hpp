#pragma once
// The Python that the read-back checks run under: the first of $PELD_PYTHON, python3 and
// /usr/bin/python3 that imports every module named (Debian's python3-gemmi and python3-numpy
// serve the system Python, which need not be the first python3 on the path), or none.
#include <cstdlib>
#include <string>
#include <vector>

namespace peld::test {

inline std::string python_with(const std::vector<std::string>& modules) {
    std::vector<std::string> candidates;
    if (const char* chosen = std::getenv("PELD_PYTHON"); chosen && *chosen)
        candidates.emplace_back(chosen);
    candidates.insert(candidates.end(), {"python3", "/usr/bin/python3"});
    std::string imports;
    for (const std::string& module : modules) imports += "import " + module + "; ";
    for (const std::string& python : candidates) {
        const std::string probe = python + " -c '" + imports + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

// Whether a program of that name runs from the path.
inline bool has_program(const std::string& name) {
    const std::string probe = "command -v " + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

} // namespace peld::test
