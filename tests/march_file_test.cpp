// The Marching Cubes keyword file, written in-process from hand-filled models and through the
// built binary from a real experiment file. Expected texts are worked out by hand from the format.
#include "writers/march_file.hpp"

#include "catch_fatal.hpp"
#include "map_builder.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace peld {
namespace {

using test::map_spec;

// Writes `name`.fou in a batch run and gives back its text.
std::string write_fou(crystal_model& model, const map_spec& source, const test::temp_folder& folder,
                      const std::string& name = "run") {
    // The `true` below makes this a batch run: the writer adds .fou to the name and asks nothing,
    // so the console must stay empty. When the writer ends in a fatal error, as some tests want,
    // the check and the reading after it are not reached.
    const fourier_map map = test::map_from_spec(source);
    test::quiet_console quiet;
    write_march_file(model, map.header, map.sections, true, folder.file(name), quiet.con);
    EXPECT_EQ(quiet.out.str(), "");
    return test::read_text_output(folder.file(name + ".fou"));
}

// The line end that closes the text adds no empty last line, so the number of lines equals the
// number of line ends in a file that is written whole.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int n = 0; n < times; ++n) text += line;
    return text;
}

TEST(MarchFile, SmallOrthogonalMapByteForByte) {
    // See orthogonal_spec for the box and the samples. Elements 1, 2 and 5 of the matrix are
    // 8 (-e), 2 (-e) and 2 (-e): minus signs before 0.00000000, as are xmin and ymin.
    const std::string zero = "     0.00000000 \n";
    // A tiny negative number rounds to zero but keeps its sign, and a comparison byte for byte
    // tells the two zeros apart.
    const std::string tiny = "    -0.00000000 \n";
    // Sample values and atom numbers end right at the line end, while the header numbers have a
    // blank before it.
    const std::string value_zero = "     0.00000000\n";
    const std::string block_tail_x = repeated(value_zero, 3); // a column of y outside the map
    // TRAN is the 3 x 3 matrix row by row and then three zeros. L14 gives each axis its minimum,
    // step, maximum and a 1. The counts under SIZE are (maximum - minimum) / step rounded up: x
    // has 3 and a hair over 1, so 4; y has 4 and a hair over 2, so 3; z has exactly 1 over 0.5, so
    // 2. Each BLOCK then holds 4 x 3 = 12 values.
    std::string expected = "INFO  DOWN, ACROSS AND SECTION \n"
                           "TRAN \n"
                           "     4.00000000 \n" +
                           tiny + tiny + zero + "     8.00000000 \n" + tiny + zero + zero +
                           "     2.00000000 \n" + zero + zero + zero +
                           "CELL \n"
                           "     4.00000000 \n"
                           "     8.00000000 \n"
                           "     2.00000000 \n" +
                           repeated("     1.57079633 \n", 3) + "L14 \n" + tiny +
                           "     1.00000000 \n"
                           "     3.00000000 \n"
                           "     1.00000000 \n" +
                           tiny +
                           "     2.00000000 \n"
                           "     4.00000000 \n"
                           "     1.00000000 \n" +
                           zero +
                           "     0.50000000 \n"
                           "     1.00000000 \n"
                           "     1.00000000 \n"
                           "SIZE \n"
                           "       4 \n"
                           "       3 \n"
                           "       2 \n";
    // x slowest, y fastest: columns x = -5e, 1, 2, 3 of y = -e, 2, 4.
    for (const auto& [low, high] : {std::pair{"    11.25000000\n", "    12.25000000\n"},
                                    std::pair{"   111.25000000\n", "   112.25000000\n"}})
        expected += "BLOCK \n      12 \n" + block_tail_x + value_zero + low + value_zero +
                    value_zero + high + value_zero + block_tail_x;
    // After LIST5 come the atom count and the length of a record, 14 lines: the label, two
    // numbers, a zero, the three coordinates and seven more zeros.
    const std::string atom_zero = "     0.00000000\n";
    expected += "LIST5 \n"
                "       2 \n"
                "      14 \n"
                "O  \n"
                "     1.00000000\n"
                "     0.50000000\n" +
                atom_zero +
                "     0.12500000\n"
                "     0.25000000\n"
                "     0.50000000\n" +
                repeated(atom_zero, 7) +
                "SI \n"
                "     1.00000000\n"
                "     1.00000000\n" +
                atom_zero + atom_zero +
                "     0.50000000\n"
                "     0.25000000\n" +
                repeated(atom_zero, 7);

    test::temp_folder folder;
    auto model = test::orthogonal_model();
    EXPECT_EQ(write_fou(*model, test::orthogonal_spec(), folder), expected);
}

TEST(MarchFile, OneSectionWritesNoBlock) {
    // With msect 3 a single section gives zmin = zmax, so nz is 0; y then runs from exactly 0
    // to 4 (its hair came from z), 2 steps.
    map_spec source = test::orthogonal_spec();
    // The count in the header and the list of sections are cut together, so that the spec still
    // agrees with itself.
    source.nxyzt[2] = 1;
    source.sections.resize(1);
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    const std::string text = write_fou(*model, source, folder);
    // x keeps its 4 points, since its own hair below zero also comes from y, which still has an
    // extent.
    EXPECT_NE(text.find("SIZE \n       4 \n       2 \n       0 \nLIST5 \n"), std::string::npos);
    EXPECT_EQ(text.find("BLOCK"), std::string::npos);
}

TEST(MarchFile, AtomCountOfZeroOrBelowWritesNoRecords) {
    // Only natoms is changed and the model's atoms stay in place, so the count, not the list, must
    // decide how many records are written.
    for (const std::int32_t natoms : {0, -3}) {
        test::temp_folder folder;
        auto model = test::orthogonal_model();
        model->natoms = natoms;
        const std::string text = write_fou(*model, test::orthogonal_spec(), folder);
        // The count is written as it stands, even when negative, right-aligned in eight characters
        // and followed by a blank.
        const std::string tail =
            "LIST5 \n" + std::string(natoms == 0 ? "       0" : "      -3") + " \n      14 \n";
        // This has to stop the test: with a shorter text the subtraction below would wrap round
        // and substr would throw.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << natoms;
    }
}

TEST(MarchFile, NegativeGridCountWritesEmptyBlocks) {
    // A negative edge a = -4: x runs from -3 to 0 while the step a / 4 is -1, so nx is -3; the
    // two z planes each get a block of -3 x 3 and no values.
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    model->a = -4;
    const std::string text = write_fou(*model, test::orthogonal_spec(), folder);
    // The text searched for runs from SIZE through to LIST5, so a single sample line in either
    // block would break the match.
    EXPECT_NE(text.find("SIZE \n      -3 \n       3 \n       2 \n"
                        "BLOCK \n      -9 \nBLOCK \n      -9 \nLIST5 \n"),
              std::string::npos);
}

TEST(MarchFile, BadCellLeavesTheEmptyFile) {
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    zero_unit_cell(*model);
    // catch_fatal gives back the error that ends the writer, so its stream and its text can be
    // checked apart.
    const fatal_error fault =
        test::catch_fatal([&] { write_fou(*model, test::orthogonal_spec(), folder); });
    // The bad cell is reported on standard output, unlike the grid that is too large, which goes
    // to standard error.
    EXPECT_EQ(fault.stream, message_stream::standard_output);
    EXPECT_EQ(fault.text, "Error: Bad unit cell volume: vol^2 = 0.000000\n"
                          "Unit cell params have not been read correctly.\n"
                          "You can still output in ASCII format.\n");
    // The file is opened before the cell is checked, so it exists afterwards with nothing in it.
    EXPECT_TRUE(std::filesystem::exists(folder.file("run.fou")));
    EXPECT_EQ(test::read_text_output(folder.file("run.fou")), "");
}

TEST(MarchFile, RefusesAGridTooLargeAfterOpeningTheFile) {
    // The cell is a, b, c and then the three angles in degrees. A grid step is an edge divided by
    // its nxyzi, and nxyzt counts the points of the map, so an axis spans nxyzt - 1 steps.
    struct too_large {
        const char* why;
        std::array<float, 6> cell;
        std::array<std::int32_t, 3> nxyzi, nxyzt;
    };
    // The three cases fail in different ways. In the second each count fits in 32 bits, but x
    // times y alone is about 2.8e14 points. In the third the count along x, about 5e10, is itself
    // beyond the 2147483647 that a 32-bit integer holds.
    const too_large cases[] = {
        // nxyzi 0: the corners along x are infinite or undefined, and so is nx.
        {"not finite", {4, 8, 2, 90, 90, 90}, {0, 4, 4}, {4, 3, 3}},
        // 2^24 + 1 points along x and along y.
        {"too many points",
         {4, 8, 2, 90, 90, 90},
         {1 << 24, 1 << 24, 4},
         {(1 << 24) + 1, (1 << 24) + 1, 3}},
        // c cos(beta) = -5e5 along x against steps of 1e-5: 5e10 of them.
        {"beyond 32 bits", {0.001f, 1, 1e6f, 90, 120, 90}, {100, 1, 1}, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        test::temp_folder folder;
        auto model =
            test::model_with_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        map_header header;
        // The sections are stacked along the third axis, so the counts keep the order x, y, z.
        header.msect = 3;
        header.nxyzi = c.nxyzi;
        header.nxyzt = c.nxyzt;
        test::quiet_console quiet;
        // No sections are handed over: the grid must be refused from the header and the cell
        // alone, before any density is read.
        const fatal_error fault = test::catch_fatal(
            [&] { write_march_file(*model, header, {}, true, folder.file("big"), quiet.con); });
        EXPECT_EQ(fault.stream, message_stream::standard_error) << c.why;
        EXPECT_EQ(fault.text, "Error: resampled grid is too large.\n") << c.why;
        // The size is checked after the file is opened and before the first line is written, so
        // the file stays empty.
        EXPECT_EQ(test::read_text_output(folder.file("big.fou")), "") << c.why;
    }
}

TEST(MarchFile, InteractiveRunAsksForTheFileName) {
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    const fourier_map map = test::map_from_spec(test::orthogonal_spec());
    // The console reads the name from this stream as if it had been typed, line end included.
    std::istringstream in(folder.file("typed.out") + "\n");
    std::ostringstream out;
    console con(in, out);
    // With `false` the typed name replaces the one passed in and is used as it is: typed.out gets
    // no .fou added, and run.fou must not appear.
    write_march_file(*model, map.header, map.sections, false, folder.file("run"), con);
    EXPECT_EQ(out.str(), "Enter output file name: ");
    EXPECT_EQ(test::read_text_output(folder.file("typed.out")).substr(0, 6), "INFO  ");
    EXPECT_FALSE(std::filesystem::exists(folder.file("run.fou")));
}

// The kryptonite fixture's file: matrix, cell, box, counts and every sample that lies clearly
// inside or outside the map, then the atom count and the first atom's record.
void check_kryptonite_fou(const std::string& text, int natoms) {
    const auto lines = lines_of(text);
    using box = test::kryptonite_box;
    // 7 x 5 x 4 = 140 samples.
    const std::size_t values = std::size_t{box::nx} * box::ny * box::nz;
    // The terms are INFO and TRAN, the matrix numbers, CELL and its six, L14 and its twelve, SIZE
    // and its three: 38 lines.
    const std::size_t header_lines = 2 + 12 + 1 + 6 + 1 + 12 + 1 + 3;
    // Each plane adds two lines of its own, and the atom list opens with three. One atom makes 38
    // + 8 + 140 + 3 + 14 = 203 lines. The test stops here on a mismatch because everything below
    // indexes into the lines.
    ASSERT_EQ(lines.size(), header_lines + box::nz * 2 + values + 3 + 14 * std::size_t(natoms));
    // The last digits come from single precision: the float nearest to 6.763493 prints as
    // 6.76349306.
    EXPECT_EQ(lines[2], "     6.76349306 ");  // a
    EXPECT_EQ(lines[4], "    -4.30949545 ");  // c cos(beta)
    EXPECT_EQ(lines[10], "     6.36823463 "); // c sin(beta)
    // The edges are written as they are and the angles in radians: 124.0869 degrees is 2.16572494.
    const std::vector<std::string> cell(lines.begin() + 15, lines.begin() + 21);
    EXPECT_EQ(cell, (std::vector<std::string>{"     6.76349306 ", "    13.80301380 ",
                                              "     7.68935394 ", "     1.57079633 ",
                                              "     2.16572494 ", "     1.57079633 "}));
    // The steps are a / 4, b / 8 and c / 4. xmin is c cos(beta), because the oblique c axis leans
    // towards negative x, and zmax is c sin(beta).
    const std::vector<std::string> l14(lines.begin() + 22, lines.begin() + 34);
    EXPECT_EQ(l14,
              (std::vector<std::string>{
                  "    -4.30949545 ", "     1.69087327 ", "     6.76349306 ", "     1.00000000 ",
                  "    -0.00000000 ", "     1.72537673 ", "     6.90150690 ", "     1.00000000 ",
                  "     0.00000000 ", "     1.92233849 ", "     6.36823463 ", "     1.00000000 "}));
    // Rounded up as well: x gives 11.07299 / 1.69087 = 6.55, so 7; y gives 4 and a hair, so 5; z
    // gives 6.36823 / 1.92234 = 3.31, so 4.
    EXPECT_EQ(lines[35], "       7 ");
    EXPECT_EQ(lines[36], "       5 ");
    EXPECT_EQ(lines[37], "       4 ");

    // `at` walks through the file line by line from here to the atom list, so each line read must
    // move it on by one.
    std::size_t at = header_lines;
    int inside = 0, outside = 0;
    // Plane p starts at line header_lines + 37 p: two heading lines and 35 values, with x in the
    // outer loop and y in the inner one.
    for (int p = 0; p < box::nz; ++p) {
        EXPECT_EQ(lines[at++], "BLOCK ");
        EXPECT_EQ(lines[at++], "      35 ");
        for (int m = 0; m < box::nx; ++m)
            for (int n = 0; n < box::ny; ++n) {
                const double value = std::stod(lines[at++]);
                const auto expected =
                    test::kryptonite_density(box::xmin + m * box::xstep, box::ymin + n * box::ystep,
                                             box::zmin + p * box::zstep);
                // A point too close to a face has no expected value, since rounding decides on
                // which side it falls. Its line has already been passed over by then, so the walk
                // stays in step.
                if (!expected) continue;
                EXPECT_NEAR(value, *expected, 1e-4) << m << ' ' << n << ' ' << p;
                // Exactly 0 can only mean outside: inside the map the density 1 + 8 fx + 24 fy +
                // 20 fz is at least 1.
                ++(*expected == 0.0 ? outside : inside);
            }
    }
    // Without these floors the loop could skip nearly every point and still pass.
    EXPECT_GE(inside, 20);
    EXPECT_GE(outside, 20);
    // A sample worked through: x = xmin + 4 xstep = 2.45399, y = ystep, z = zstep give
    // fz = 1.92234 / 6.36823 = 0.30186, fy = 0.125, fx = (2.45399 + 4.30950 x 0.30186) / 6.76349
    // = 0.555168, so 1 + 8 fx + 24 fy + 20 fz = 14.47862.
    EXPECT_NEAR(std::stod(lines[header_lines + (2 + 35) + 2 + 4 * 5 + 1]), 14.47862, 1e-4);

    EXPECT_EQ(lines[at++], "LIST5 ");
    // The number is right-aligned in eight characters, so one digit takes seven blanks and two
    // digits take six.
    EXPECT_EQ(lines[at++], (natoms < 10 ? "       " : "      ") + std::to_string(natoms) + " ");
    EXPECT_EQ(lines[at++], "      14 ");
    // Only the first record is compared; the others are covered by the line count at the top.
    const std::vector<std::string> first_atom(lines.begin() + long(at),
                                              lines.begin() + long(at) + 14);
    EXPECT_EQ(first_atom,
              (std::vector<std::string>{"LI ", "     1.00000000", "     1.00000000",
                                        "     0.00000000", "     0.45707601", "     0.19926700",
                                        "     0.12331800", "     0.00000000", "     0.00000000",
                                        "     0.00000000", "     0.00000000", "     0.00000000",
                                        "     0.00000000", "     0.00000000"}));
}

TEST(MarchFile, MonoclinicCellResampled) {
    // The cell is typed in here, so this test needs no experiment file and runs where the
    // end-to-end test below is skipped.
    auto model = test::model_with_cell(6.763493f, 13.803014f, 7.689354f, 90, 124.0869f, 90);
    test::add_kryptonite_first_atom(*model);
    test::temp_folder folder;
    check_kryptonite_fou(write_fou(*model, test::kryptonite_spec(), folder), 1);
}

// The cell and atoms come from KRYPTONITE.EXP, found under its upper-case name.
TEST(MarchFileEndToEnd, KryptoniteExperimentFile) {
    const std::filesystem::path exp = PELD_SHARED_DATA "/exp/KRYPTONITE.EXP";
    // The experiment file lies outside the test's own data, so its absence skips the test and does
    // not fail it.
    if (!std::filesystem::exists(exp)) GTEST_SKIP() << "no " << exp;
    test::temp_folder folder;
    std::filesystem::copy_file(exp, folder.path() / "KRYPTONITE.EXP");
    // The map has a lower-case name and the experiment file an upper-case one; on a file system
    // that tells them apart, the program has to find both from the one argument.
    test::write_file(folder.file("kryptonite.fclc"), test::build_map(test::kryptonite_spec()));
    const test::run_result run = test::run_binary(folder.path(), {"-march", "kryptonite"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // All 15 atoms count towards the length, and the first must equal the one that the in-process
    // test adds by hand.
    check_kryptonite_fou(test::read_text_output(folder.file("kryptonite.fou")), 15);
}

} // namespace
} // namespace peld
