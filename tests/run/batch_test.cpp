// Batch runs of the built program: which file it reads, what it writes, and how it fails.
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "model/little_endian.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

namespace peld {
namespace {

// Without an experiment file beside the map, the run says so and goes on.
TEST(BatchRun, ReadsTheNamedMapTypeAndWritesBesideTheName) {
    const struct {
        std::vector<std::string> arguments;
        std::string map_file, output_file, missing_experiment_file;
    } cases[] = {
        {{"-v", "run1"}, "run1.fclc", "run1.txt", "RUN1.EXP"}, // -v means nothing in a batch run
        {{"-fobs", "run1.exp"}, "run1.fobs", "run1.txt", "RUN1.EXP"}, // cut at its first dot
        {{"-delf", "Run1"}, "RUN1.DEL", "Run1.txt", "RUN1.EXP"},      // found at the fourth try
        {{"-ascii", "0", "1", "maps.d/run1"},
         "maps.d/run1.fclc",
         "maps.d/run1.txt",
         "maps.d/RUN1.EXP"},
        {{"-wingx", "run1"}, "run1.fclc", "run1.map", "RUN1.EXP"},
    };
    for (const auto& c : cases) {
        test::temp_folder folder;
        std::filesystem::create_directories(folder.path() / "maps.d");
        test::write_file(folder.file(c.map_file), test::build_map(test::numbered_map({2, 2, 1})));
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << c.map_file << run.err;
        EXPECT_EQ(run.out, "") << c.map_file;
        EXPECT_EQ(run.err, "Can't find " + c.missing_experiment_file +
                               "; the cell is zero and there are no atoms.\n")
            << c.map_file;
        EXPECT_TRUE(std::filesystem::exists(folder.path() / c.output_file)) << c.output_file;
    }
}

TEST(BatchRun, FailsWithItsMessageAndWritesNothing) {
    test::map_spec bad_msect = test::numbered_map({2, 2, 1});
    bad_msect.msect = 5;
    // No point across and 2^31 - 1 rows: the dump would be gigabytes of empty lines.
    test::map_spec endless_rows = test::numbered_map({0, 0x7fffffff, 1});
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
    EXPECT_EQ(run.err, "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n"
                       "Can't open run1.txt for output.\n");
}

// A map of one row of ten values whose first holds the bytes CR LF CR LF, and whose header
// (ten across) holds a lone LF, so a binary output that went through text mode shows at once.
test::map_spec row_of_ten() {
    test::map_spec source = test::numbered_map({10, 1, 1});
    source.sections[0][0] = std::bit_cast<float>(0x0A0D0A0Du);
    return source;
}

// "     0      1 ...      9 \n": the row at precision 0, each value in six columns and a blank.
std::string row_of_ten_dumped() {
    std::string row;
    for (char digit = '0'; digit <= '9'; ++digit) row += std::string(5, ' ') + digit + ' ';
    return "\nSection 0\n" + row + "\n";
}

// The values block of the WinGX map of row_of_ten: with one row, the values as they stand.
std::string row_of_ten_as_wingx_values() {
    const test::map_spec source = row_of_ten();
    std::string bytes;
    for (float v : source.sections[0]) {
        unsigned char four[4];
        encode_u32_le(std::bit_cast<std::uint32_t>(v), four);
        bytes.append(reinterpret_cast<const char*>(four), 4);
    }
    return bytes;
}

void expect_outputs_of_row_of_ten(const std::string& option, const std::string& output) {
    SCOPED_TRACE(output);
    if (option == "-xd") {
        // The cubic cell of RUN1.EXP: 45 A of map along x in steps of 5, a single row and plane,
        // and its one atom in Cartesian coordinates.
        EXPECT_EQ(test::read_text_output(output),
                  "3DGRDFIL  0\n         ESP\n\n! Gridpoints, Origin, Physical Dimensions\n"
                  "              9              0              0\n"
                  "    0.00000E+00    0.00000E+00    0.00000E+00\n"
                  "    45.0000         0.0000         0.0000    \n"
                  "! Objects\n         1\nSI1         5.00000   2.50000   0.00000 ATOM\n"
                  "! Connections\n         0\n! Values");
    } else if (option == "-wingx") {
        const std::string bytes = test::read_file(output);
        ASSERT_GE(bytes.size(), 76u + 40u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("\n\0\0\0", 4)); // ten across
        EXPECT_EQ(bytes.substr(76, 40), row_of_ten_as_wingx_values());
    } else {
        EXPECT_TRUE(test::read_text_output(output).ends_with(row_of_ten_dumped()));
    }
}

// The files as GSAS leaves them in a folder on Windows, upper-case names with the map type cut to
// three letters: peld finds both under the name typed in lower case and writes beside them.
TEST(BatchRun, ConvertsAMapOfAGsasFolder) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-ascii", "0", "1", "run1"}, "run1.txt"},
        {{"-wingx", "run1"}, "run1.map"},
        {{"-xd", "run1"}, "run1.grd"},
    };
    for (const auto& [arguments, output] : cases) {
        test::temp_folder folder;
        test::write_file(folder.file("RUN1.FCL"), test::build_map(row_of_ten()));
        test::write_file(folder.file("RUN1.EXP"),
                         test::build_exp(test::phase_records(1, "QUARTZ", {10, 10, 10, 90, 90, 90},
                                                             {{"SI", 0.5, 0.25, 0, 1, "SI1"}})));
        const test::run_result run = test::run_binary(folder.path(), arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        expect_outputs_of_row_of_ten(arguments[0], folder.file(output));
    }
}

// The folder as a Windows program names it; Wine shows the Unix root as drive Z:.
std::string as_windows_path(const std::filesystem::path& path) {
    std::string text = path.string();
#ifndef _WIN32
    for (char& c : text)
        if (c == '/') c = '\\';
    text = "Z:" + text;
#endif
    return text;
}

// On Windows "\" and a drive's ":" end the directory part too: the folder Maps.D keeps its dot,
// and only the last component is cut and case-converted (in the name of the experiment file that
// is not there, too).
TEST(BatchRun, KeepsAWindowsDirectoryPartAsTyped) {
    if (!test::under_windows())
        GTEST_SKIP() << "\\ and drive letters are path syntax on Windows only";
    test::temp_folder folder;
    std::filesystem::create_directories(folder.path() / "Maps.D");
    test::write_file(folder.file("Maps.D/RUN1.FCL"), test::build_map(row_of_ten()));
    test::write_file(folder.file("RUN1.FCL"), test::build_map(row_of_ten()));
    const std::string folder_part = as_windows_path(folder.path()) + "\\Maps.D\\";
    const std::string absolute = folder_part + "Run1.exp";
    const std::string drive = absolute.substr(0, 2);
    const struct {
        std::vector<std::string> arguments;
        std::string output; // beside the map, from the test's side
        std::string experiment_file;
    } cases[] = {
        {{"-ascii", "0", "1", "Maps.D\\Run1.exp"}, "Maps.D/Run1.txt", "Maps.D\\RUN1.EXP"},
        {{"-wingx", "Maps.D\\run1.fclc"}, "Maps.D/run1.map", "Maps.D\\RUN1.EXP"},
        {{"-ascii", "0", "1", absolute}, "Maps.D/Run1.txt", folder_part + "RUN1.EXP"},
        {{"-wingx", drive + "Run1"}, "Run1.map", drive + "RUN1.EXP"}, // the drive's current folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::filesystem::remove(folder.path() / c.output);
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Can't find " + c.experiment_file +
                               "; the cell is zero and there are no atoms.\n");
        expect_outputs_of_row_of_ten(c.arguments[0], folder.file(c.output));
    }

    const test::run_result missing = test::run_binary(folder.path(), {"-w", "maps.d\\Run2.x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Could not find Fourier map file: maps.d\\RUN2.FCL.\n");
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

// A folder under one of the map's four names opens on POSIX and reads as an empty file, as the C
// library reads it: the search stops there, with the message of an empty map, though a map
// stands under a later name. On Windows a folder does not open, and the search goes on.
TEST(BatchRun, FolderUnderAMapNameReadsAsAnEmptyMap) {
    const std::string names[] = {"run1.fclc", "RUN1.FCLC", "run1.fcl", "RUN1.FCL"};
    for (const std::string& name : names) {
        for (const char* option : {"-xd", "-ascii"}) {
            SCOPED_TRACE(name + " " + option);
            test::temp_folder folder;
            std::filesystem::create_directory(folder.path() / name);
            if (!test::under_windows() && name != names[3])
                test::write_file(folder.file(names[3]), test::build_map(row_of_ten()));
            const test::run_result run = test::run_binary(folder.path(), {option, "run1"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, test::under_windows()
                                   ? "Could not find Fourier map file: RUN1.FCL.\n"
                                   : "Unknown map type: \nThis may be a new type or this file is \n"
                                     "is not a GSAS Fourier map file.\n\n");
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "run1.grd"));
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "run1.txt"));
        }
    }
}

// A folder under one of the experiment file's three names holds no phase (on Windows it does not
// open): the zero cell and no atoms, with the word that says why, though an experiment file
// stands under a later name.
TEST(BatchRun, FolderUnderAnExperimentFileNameHoldsNoPhase) {
    const std::string names[] = {"Run1.exp", "RUN1.EXP", "run1.exp"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), test::build_map(row_of_ten()));
        std::filesystem::create_directory(folder.path() / name);
        if (!test::under_windows() && name != names[2])
            test::write_file(folder.file(names[2]), test::build_exp(test::phase_records(
                                                        1, "QUARTZ", {10, 10, 10, 90, 90, 90},
                                                        {{"SI", 0.5, 0.25, 0, 1, "SI1"}})));
        const test::run_result run = test::run_binary(folder.path(), {"-a", "0", "1", "Run1"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, (test::under_windows() ? "Can't find RUN1.EXP" : "No phase in " + name) +
                               "; the cell is zero and there are no atoms.\n");
        EXPECT_TRUE(test::read_text_output(folder.file("Run1.txt"))
                        .starts_with("Unit cell: 0.000000 0.000000 0.000000 0.000000 0.000000 "
                                     "0.000000\nNumber of atoms: 0\n"));
    }
}

} // namespace
} // namespace peld
