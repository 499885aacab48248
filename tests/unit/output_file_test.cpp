// The output is written whole or not at all, and never over an input: a run that fails after
// opening its output (a full disk, the end of input at the last question, a bad cell) leaves an
// existing output byte for byte as it was and no new file in the folder.
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace peld {
namespace {

namespace fs = std::filesystem;

using test::files_in;

const std::string OLD_OUTPUT = "an older output, to be kept\n";

// A map of n x n x n values: its ASCII dump at precision 6 is about 900 KB for 40, 7 MB for 80.
std::string large_map(std::int32_t n = 40) {
    test::map_spec source = test::numbered_map({n, n, n});
    source.nxyzi = {n, n, n};
    return test::build_map(source);
}

struct failing_run {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    const char* output;
    int file_limit_kib; // 0: no limit
    std::string message_end;
    std::int32_t map_size = 40;
};

// Each run fails once its output is open, first with no output there, then with an old one.
TEST(SafeOutput, FailedRunLeavesTheOldOutputOrNothing) {
    const failing_run cases[] = {
        {"full disk",
         {"-ascii", "6", "1", "run1"},
         "",
         "run1.txt",
         64,
         "Error writing run1.txt.\n"},
        // Past the first megabyte, where the file's blocks are taken ahead of the writes.
        {"full disk after 3 MB",
         {"-ascii", "6", "1", "run1"},
         "",
         "run1.txt",
         3072,
         "Error writing run1.txt.\n",
         80},
        {"end of input at the last question",
         {},
         "run1 fclc ascii out.txt 3\n",
         "out.txt",
         0,
         "Unexpected end of input.\n"},
        {"bad cell", {"-xd", "run1"}, "", "run1.grd", 0, "You can still output in ASCII format.\n"},
        {"no cell for a CCP4 map",
         {"-ccp4", "run1"},
         "",
         "run1.ccp4",
         0,
         "You can still output in ASCII format.\n"},
    };
    for (const auto& c : cases) {
        if (c.file_limit_kib > 0 && test::under_windows()) continue;
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (existing ? ", old output" : ""));
            test::temp_folder folder;
            test::write_file(folder.file("run1.fclc"), large_map(c.map_size));
            if (std::string(c.what) == "bad cell")
                test::write_file(folder.file("run1.exp"), test::build_exp(test::phase_records(
                                                              1, "flat", {1, 1, 0, 90, 90, 90},
                                                              {{"C ", 0, 0, 0, 1, "C1"}})));
            if (existing) test::write_file(folder.file(c.output), OLD_OUTPUT);
            const auto before = files_in(folder.path());
            const test::run_result run =
                c.file_limit_kib > 0 ? test::run_binary_with_file_limit(folder.path(), c.arguments,
                                                                        c.input, c.file_limit_kib)
                                     : test::run_binary(folder.path(), c.arguments, c.input);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.out.ends_with(c.message_end) || run.err.ends_with(c.message_end))
                << run.out << run.err;
            EXPECT_EQ(files_in(folder.path()), before);
            if (existing) {
                EXPECT_EQ(test::read_file(folder.file(c.output)), OLD_OUTPUT);
            }
        }
    }
}

// A complete run replaces the old output, keeps its permissions and leaves nothing else.
TEST(SafeOutput, CompleteRunReplacesTheOutputAndLeavesNoTemporaryFile) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    test::write_file(folder.file("run1.txt"), OLD_OUTPUT);
    if (!test::under_windows())
        fs::permissions(folder.file("run1.txt"), fs::perms::owner_read | fs::perms::owner_write);
    const auto before = files_in(folder.path());
    const test::run_result run = test::run_binary(folder.path(), {"-ascii", "1", "1", "run1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_in(folder.path()), before);
    EXPECT_TRUE(test::read_text_output(folder.file("run1.txt")).starts_with("Unit cell:"));
    if (!test::under_windows()) {
        EXPECT_EQ(fs::status(folder.file("run1.txt")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// The blocks that a large output takes ahead of its writes go again at its end: the file holds
// no more of the disk than its bytes need.
TEST(SafeOutput, LargeOutputHoldsNoBlocksPastItsEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only";
#else
    if (test::under_windows()) GTEST_SKIP() << "POSIX only";
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), large_map(80));
    const test::run_result run = test::run_binary(folder.path(), {"-ascii", "6", "1", "run1"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat output {};
    ASSERT_EQ(::stat(folder.file("run1.txt").c_str(), &output), 0);
    EXPECT_GT(output.st_size, 6'000'000);
    EXPECT_LE(std::int64_t{output.st_blocks} * 512, std::int64_t{output.st_size} + (256 << 10));
#endif
}

// The typed output names the map or the experiment file the run has read.
TEST(SafeOutput, RefusesToWriteOverAnInput) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string output;
    } cases[] = {
        {{}, "quartz fclc ascii quartz.exp 2 1\n", "quartz.exp"},
        {{}, "quartz fclc wingx ./quartz.fclc\n", "./quartz.fclc"},
        {{"-o", "quartz.exp", "-wingx", "quartz"}, "", "quartz.exp"},
        {{"-o", "linked.exp", "-wingx", "quartz"}, "", "linked.exp"}, // the same file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        test::temp_folder folder;
        fs::copy_file(PELD_EXAMPLES "/quartz.exp", folder.file("quartz.exp"));
        fs::copy_file(PELD_EXAMPLES "/quartz.fclc", folder.file("quartz.fclc"));
        fs::create_hard_link(folder.file("quartz.exp"), folder.file("linked.exp"));
        const std::string exp = test::read_file(folder.file("quartz.exp"));
        const std::string map = test::read_file(folder.file("quartz.fclc"));
        const test::run_result run = test::run_binary(folder.path(), c.arguments, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Output file " + c.output + " is one of the input files.\n");
        EXPECT_EQ(test::read_file(folder.file("quartz.exp")), exp);
        EXPECT_EQ(test::read_file(folder.file("quartz.fclc")), map);
    }
}

// A device is written in place, as before: /dev/null takes the whole output.
TEST(SafeOutput, DeviceIsWrittenInPlace) {
    if (test::under_windows() || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    const auto before = files_in(folder.path());
    const test::run_result run = test::run_binary(folder.path(), {"-o", "/dev/null", "-w", "run1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_in(folder.path()), before);
}

} // namespace
} // namespace peld
