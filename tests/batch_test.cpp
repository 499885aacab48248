// Batch runs of the built program: which file it reads, what it writes, and how it fails.
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace peld {
namespace {

TEST(BatchRun, ReadsTheNamedMapTypeAndWritesBesideTheName) {
    // Each case gives the arguments, the name the map is stored under and the output file that
    // must appear.
    const struct {
        std::vector<std::string> arguments;
        std::string map_file, output_file;
    } cases[] = {
        {{"-v", "run1"}, "run1.fclc", "run1.txt"},        // -v means nothing in a batch run
        {{"-fobs", "run1.exp"}, "run1.fobs", "run1.txt"}, // the name is cut at its first dot
        {{"-delf", "Run1"}, "RUN1.DEL", "Run1.txt"},      // found at the fourth try
        {{"-ascii", "0", "1", "maps.d/run1"}, "maps.d/run1.fclc", "maps.d/run1.txt"},
        {{"-wingx", "run1"}, "run1.fclc", "run1.map"},
    };
    for (const auto& c : cases) {
        // A new folder for each case: two of them expect run1.txt, and a file left by the first
        // would satisfy the check of the second.
        test::temp_folder folder;
        // The dot in the folder name matters: the fourth case must give maps.d/run1.txt, so the
        // cut at the first dot may not touch the folder part of the path.
        std::filesystem::create_directories(folder.path() / "maps.d");
        test::write_file(folder.file(c.map_file), test::build_map(test::numbered_map({2, 2, 1})));
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << c.map_file << run.err;
        // The two streams are joined because a batch run that succeeds prints on neither.
        EXPECT_EQ(run.out + run.err, "") << c.map_file;
        EXPECT_TRUE(std::filesystem::exists(folder.path() / c.output_file)) << c.output_file;
    }
}

TEST(BatchRun, FailsWithItsMessageAndWritesNothing) {
    test::map_spec bad_msect = test::numbered_map({2, 2, 1});
    bad_msect.msect = 5;
    // No point across and 2^31 - 1 rows: the dump would be gigabytes of empty lines.
    test::map_spec endless_rows = test::numbered_map({0, 0x7fffffff, 1});
    // nrho and the one section are set by hand to agree on four values, so that the counts in
    // nxyzt are what the run refuses.
    endless_rows.nrho = 4;
    endless_rows.sections = {{1, 2, 3, 4}};
    const struct {
        const char* what;
        std::string map_bytes; // empty: no map file at all
        std::string message;
    } cases[] = {
        {"no map", "", "Could not find Fourier map file: RUN1.FCL.\n"},
        {"bad msect", test::build_map(bad_msect),
         "Bad msect value: 5\nShould be 1, 2 or 3.\nAre you sure that the map file was\n"
         "created on this machine? See README.\n\n"},
        {"truncated", test::build_map(test::numbered_map({2, 2, 3})).substr(0, 4000),
         "Error reading Fourier map file; file is truncated.\n"},
        {"endless empty rows", test::build_map(endless_rows),
         "Bad nxyzt value: 0 x 2147483647\nShould be at least 1 x 1.\n"},
    };
    for (const auto& c : cases) {
        test::temp_folder folder;
        // Without a map file the search runs through its names and fails; the message then gives
        // RUN1.FCL, although the argument was run1.
        if (!c.map_bytes.empty()) test::write_file(folder.file("run1.fclc"), c.map_bytes);
        const test::run_result run = test::run_binary(folder.path(), {"-ascii", "1", "1", "run1"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        // A map that is refused must not leave even an empty run1.txt behind.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "run1.txt")) << c.what;
    }
}

TEST(BatchRun, ReportsAnOutputFileThatCannotBeOpened) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    // A folder that already has the output's name makes the opening fail for any user; a
    // write-protected file would not stop a run as root.
    std::filesystem::create_directory(folder.path() / "run1.txt");
    const test::run_result run = test::run_binary(folder.path(), {"-a", "0", "1", "run1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open run1.txt for output.\n");
}

} // namespace
} // namespace peld
