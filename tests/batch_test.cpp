// Batch runs of the built program: which file it reads, what it writes, and how it fails.
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace peld {
namespace {

TEST(BatchRun, ReadsTheNamedMapTypeAndWritesBesideTheName) {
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
        test::temp_folder folder;
        std::filesystem::create_directories(folder.path() / "maps.d");
        test::write_file(folder.file(c.map_file), test::build_map(test::numbered_map({2, 2, 1})));
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << c.map_file << run.err;
        EXPECT_EQ(run.out + run.err, "") << c.map_file;
        EXPECT_TRUE(std::filesystem::exists(folder.path() / c.output_file)) << c.output_file;
    }
}

TEST(BatchRun, FailsWithItsMessageAndWritesNothing) {
    test::map_spec bad_msect = test::numbered_map({2, 2, 1});
    bad_msect.msect = 5;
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
    };
    for (const auto& c : cases) {
        test::temp_folder folder;
        if (!c.map_bytes.empty()) test::write_file(folder.file("run1.fclc"), c.map_bytes);
        const test::run_result run = test::run_binary(folder.path(), {"-ascii", "1", "1", "run1"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, c.message) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "run1.txt")) << c.what;
    }
}

TEST(BatchRun, ReportsAnOutputFileThatCannotBeOpened) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    std::filesystem::create_directory(folder.path() / "run1.txt");
    const test::run_result run = test::run_binary(folder.path(), {"-a", "0", "1", "run1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open run1.txt for output.\n");
}

} // namespace
} // namespace peld

namespace peld {
namespace {

// The record layout of the map file must not show in the dump: the same map written with records
// of 136 to 1024 bytes, sections of one, two and three records, gives the same bytes.
TEST(BatchRun, AsciiDumpIsTheSameForEveryRecordLayout) {
    const std::pair<std::int64_t, const char*> layouts[] = {{136, "3 records a section"},
                                                            {140, "3, an exact multiple of 2"},
                                                            {200, "2"},
                                                            {512, "1"},
                                                            {1024, "1"}};
    const char* direction_lines[] = {"Sections increase up x in steps of 0.000000 Angstroms.\n"
                                     "y increasing left to right in 0.000000 Angstrom steps.\n"
                                     "z increasing top to bottom in 0.000000 Angstrom steps.\n",
                                     "Sections increase up y in steps of 0.000000 Angstroms.\n"
                                     "z increasing left to right in 0.000000 Angstrom steps.\n"
                                     "x increasing top to bottom in 0.000000 Angstrom steps.\n",
                                     "Sections increase up z in steps of 0.000000 Angstroms.\n"
                                     "x increasing left to right in 0.000000 Angstrom steps.\n"
                                     "y increasing top to bottom in 0.000000 Angstrom steps.\n"};
    for (std::int32_t msect = 1; msect <= 3; ++msect) {
        for (const auto& [precision, scale, first_row] :
             {std::tuple{"0", "1",
                         "   100    101    102    103    104    105    106    107    108 "
                         "   109    110    111    112    113    114    115    116 \n"},
              std::tuple{"6", "-0.5", "  -50.000000   -50.500000   -51.000000   -51.500000 "}}) {
            std::string reference;
            for (const auto& [record_size, what] : layouts) {
                SCOPED_TRACE(testing::Message() << "msect " << msect << ", record size "
                                                << record_size << " (" << what << ")");
                test::temp_folder folder;
                test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map(
                                                               {17, 4, 2}, msect, record_size)));
                const auto run = test::run_binary(folder.path(), {"-a", precision, scale, "run1"});
                ASSERT_EQ(run.status, 0) << run.err;
                const std::string dump = test::read_text_output(folder.file("run1.txt"));
                if (reference.empty()) {
                    reference = dump;
                    const std::string heading =
                        "Unit cell: 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
                        "Number of atoms: 0\nNumber of sections: 2\n"
                        "Each section: 17 grid points across by 4 grid points down.\n" +
                        std::string(direction_lines[msect - 1]) + "\nSection 0\n";
                    EXPECT_EQ(dump.substr(0, heading.size()), heading);
                    EXPECT_NE(dump.find("\nSection 1\n" + std::string(first_row)),
                              std::string::npos);
                }
                EXPECT_EQ(dump, reference);
            }
        }
    }
}

} // namespace
} // namespace peld
