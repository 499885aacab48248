#pragma once
// mrcfile's validator (Debian's python3-mrcfile) on the CCP4 maps that the tests write: it holds
// every header word to MRC 2014, as the strictest readers do.
#include "map_builder.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace peld::test {

// A Python that can import mrcfile, looked for once; empty when there is none.
inline const std::string& python_with_mrcfile() {
    static const std::string python = python_with({"mrcfile"});
    return python;
}

// Every map is valid to mrcfile.validate. Without mrcfile the test goes on and ends skipped.
inline void expect_valid_mrc(const std::vector<std::string>& maps) {
    const std::string& python = python_with_mrcfile();
    if (python.empty()) GTEST_SKIP() << "no python3 with mrcfile: the CCP4 maps were not validated";
    std::string command = python + " '" PELD_CHECKS_FOLDER "/mrcfile_check.py'";
    for (const std::string& map : maps) command += " '" + map + "'";
    std::string said;
    int status = -1;
    if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            said.append(buffer, n);
        const int raw = pclose(pipe);
        if (raw != -1 && WIFEXITED(raw)) status = WEXITSTATUS(raw);
    }
    EXPECT_EQ(status, 0) << said;
}

// Maps gathered over a test and validated together, one start of Python for all.
class maps_to_validate {
  public:
    void add(const std::string& bytes) {
        files_.push_back(folder_.file("map" + std::to_string(files_.size()) + ".ccp4"));
        write_file(files_.back(), bytes);
    }
    void add_file(const std::string& path) { add(read_file(path)); }
    void expect_valid() const { expect_valid_mrc(files_); }

  private:
    temp_folder folder_;
    std::vector<std::string> files_;
};

} // namespace peld::test
