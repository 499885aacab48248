// The Gaussian cube file: the whole text for a fixture worked out by hand, the axes and origin
// for every section direction, the value lines, the element warnings and the faults, and a batch
// run of the built program.
//
// The fixture's cell is orthorhombic, a = 4, b = 6, c = 8 A. With the program's radian constant
// cos(90 deg) is -5.1e-12, so the cell matrix has tiny elements above its diagonal: b's and c's
// x components and c's y component are negative and print as -0.000000. One Bohr is
// 0.529177210903 A, so 1 A is 1.889726 Bohr, 1.5 A 2.834589, 2 A 3.779452, 3 A 5.669178 and
// 4 A 7.558904.
#include "writers/cube_file.hpp"

#include "geometry/space_group.hpp"
#include "input/map_reader.hpp"

#include "catch_fatal.hpp"
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace peld {
namespace {

fourier_map map_of(map_header header, const std::vector<std::vector<float>>& values) {
    fourier_map map;
    header.axes = *axes_of_msect(header.msect);
    map.header = header;
    for (const auto& section : values) map.sections.push_back({section, {}});
    return map;
}

// Three across, two down, two sections; divisions 4, 3, 2 and a first point at (-1, 2, 1).
map_header small_header(std::int32_t msect) {
    map_header h;
    h.title = "quartz\tdifference map   ";
    h.phase = "alpha-quartz  ";
    h.maptyp = "DELF";
    h.nxyzi = {4, 3, 2};
    h.nxyzo = {-1, 2, 1};
    h.nxyzt = {3, 2, 2};
    h.msect = msect;
    h.nrho = 6;
    return h;
}
const std::vector<std::vector<float>> SMALL_VALUES = {{2, -0.5f, 9, 12345.678f, 0, 1.25e-7f},
                                                      {3, 7, 5, 4, 7, 3.14159265f}};

crystal_model small_crystal() {
    crystal_model model;
    model.cell = {4, 6, 8, 90, 90, 90};
    model.atoms = {{"SI", "SI1 ", 0.5f, 0.25f, 0.0f, 1.0f},
                   {"O-", "O1 ", 0.0f, 0.5f, 0.125f, 1.0f},
                   {"QQ", "Q1 ", 0.25f, 0.0f, 0.5f, 1.0f},
                   {"QQ", "Q2 ", 0.75f, 0.5f, 0.25f, 1.0f}};
    model.natoms = 4;
    return model;
}

crystal_model without_atoms() {
    crystal_model model;
    model.cell = {4, 6, 8, 90, 90, 90};
    return model;
}

struct cube_run {
    std::string text;
    std::vector<std::string> warnings;
};

cube_run cube_of(const fourier_map& map, const crystal_model& crystal, bool cell = false) {
    cube_run run;
    writer_options options;
    options.cell = cell;
    options.warn = [&run](std::string_view text) { run.warnings.emplace_back(text); };
    run.text = test::written(output_format::cube, map, crystal, options);
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

TEST(CubeFile, WholeFileOfASmallMap) {
    const cube_run run = cube_of(map_of(small_header(3), SMALL_VALUES), small_crystal());
    // msect 3: across a (4 A / 4), down b (6 A / 3), sections c (8 A / 2). The cube's first axis
    // is the sections, its last the columns across. The origin is the fractional point
    // (-1/4, 2/3, 1/2): (-1, 4, 4) A.
    EXPECT_EQ(run.text, "peld DELF: quartz difference map\n"
                        "phase alpha-quartz; lengths in Bohr; values as in the map, not in atomic "
                        "units\n"
                        "    4   -1.889726    7.558904    7.558904\n"
                        "    2   -0.000000   -0.000000    7.558904\n"
                        "    2   -0.000000    3.779452    0.000000\n"
                        "    3    1.889726    0.000000    0.000000\n"
                        // (0.5, 0.25, 0): (2, 1.5, 0) A; (0, 0.5, 0.125): (0, 3, 1) A;
                        // (0.25, 0, 0.5): (1, 0, 4) A; (0.75, 0.5, 0.25): (3, 3, 2) A.
                        "   14    0.000000    3.779452    2.834589    0.000000\n"
                        "    8    0.000000   -0.000000    5.669178    1.889726\n"
                        "    0    0.000000    1.889726   -0.000000    7.558904\n"
                        "    0    0.000000    5.669178    5.669178    3.779452\n"
                        // Each row of three across on a line of its own, section 0 first.
                        "  2.00000E+00 -5.00000E-01  9.00000E+00\n"
                        "  1.23457E+04  0.00000E+00  1.25000E-07\n"
                        "  3.00000E+00  7.00000E+00  5.00000E+00\n"
                        "  4.00000E+00  7.00000E+00  3.14159E+00\n");
    // The unknown symbol is named once, as the atom record gives it.
    EXPECT_EQ(run.warnings,
              std::vector<std::string>{"Element QQ not recognised; atomic number 0 is used.\n"});
}

struct axes_case {
    std::int32_t msect;
    std::vector<std::string> lines; // the origin line, then the three axis lines
};

TEST(CubeFile, AxesAndOriginFollowTheSectionDirection) {
    const axes_case cases[] = {
        // Across b (6 / 4 = 1.5 A), down c (8 / 3 A), sections a (4 / 2 = 2 A). The first point
        // is at fractions b -1/4, c 2/3, a 1/2: (2, -1.5, 16/3) A.
        {1,
         {"    4    3.779452   -2.834589   10.078539", "    2    3.779452    0.000000    0.000000",
          "    2   -0.000000   -0.000000    5.039270",
          "    3   -0.000000    2.834589    0.000000"}},
        // Across c (8 / 4 = 2 A), down a (4 / 3 A), sections b (6 / 2 = 3 A). The first point is
        // at fractions c -1/4, a 2/3, b 1/2: (8/3, 3, -2) A.
        {2,
         {"    4    5.039270    5.669178   -3.779452", "    2   -0.000000    5.669178    0.000000",
          "    2    2.519635    0.000000    0.000000",
          "    3   -0.000000   -0.000000    3.779452"}},
        {3,
         {"    4   -1.889726    7.558904    7.558904", "    2   -0.000000   -0.000000    7.558904",
          "    2   -0.000000    3.779452    0.000000",
          "    3    1.889726    0.000000    0.000000"}},
    };
    for (const axes_case& c : cases) {
        SCOPED_TRACE(c.msect);
        const std::vector<std::string> lines =
            lines_of(cube_of(map_of(small_header(c.msect), SMALL_VALUES), small_crystal()).text);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 6), c.lines);
    }
}

// Six values to a line, and every row of the last axis starts a line. The sections are longer
// than the grid needs; the rest is not map.
TEST(CubeFile, SixValuesToALineAndEachRowOnLinesOfItsOwn) {
    struct layout_case {
        std::int32_t across;
        std::vector<std::string> value_lines;
    };
    const std::string one = "  1.00000E+00", two = "  2.00000E+00";
    const layout_case cases[] = {
        {1, {one, two}},
        {6, {one + one + one + one + one + one, two + two + two + two + two + two}},
        {8,
         {one + one + one + one + one + one, one + one, two + two + two + two + two + two,
          two + two}},
        {13,
         {one + one + one + one + one + one, one + one + one + one + one + one, one,
          two + two + two + two + two + two, two + two + two + two + two + two, two}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.across);
        map_header h = small_header(3);
        h.nxyzt = {c.across, 2, 1};
        h.nrho = 2 * c.across + 5;
        std::vector<float> values(static_cast<std::size_t>(c.across), 1.0f);
        values.resize(static_cast<std::size_t>(2 * c.across), 2.0f); // the second row
        values.resize(static_cast<std::size_t>(h.nrho), 1e30f);
        const std::vector<std::string> lines =
            lines_of(cube_of(map_of(h, {values}), without_atoms()).text);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[2].substr(0, 5), "    0"); // no atoms
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), c.value_lines);
    }
}

// An atom record's symbol names its element by its leading letters; one warning per symbol,
// however many atoms carry it, in the order the atoms come.
TEST(CubeFile, AtomicNumbersAndOneWarningPerUnknownSymbol) {
    crystal_model model = small_crystal();
    model.atoms = {{"FE", "", 0, 0, 0, 1}, {"ZZ", "", 0, 0, 0, 1},
                   {"O ", "", 0, 0, 0, 1}, {"  ", "", 0, 0, 0, 1},
                   {"ZZ", "", 0, 0, 0, 1}, {"Y ", "", 0, 0, 0, 1},
                   {"D ", "", 0, 0, 0, 1}, {std::string("S\0", 2), "", 0, 0, 0, 1}};
    model.natoms = static_cast<std::int32_t>(model.atoms.size());
    const cube_run run = cube_of(map_of(small_header(3), SMALL_VALUES), model);
    const std::vector<std::string> lines = lines_of(run.text);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[2].substr(0, 5), "    8");
    const char* numbers[] = {"   26", "    0", "    8", "    0",
                             "    0", "   39", "    1", "   16"};
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_EQ(lines[6 + n].substr(0, 17), std::string(numbers[n]) + "    0.000000") << n;
    EXPECT_EQ(run.warnings,
              (std::vector<std::string>{"Element ZZ not recognised; atomic number 0 is used.\n",
                                        "Element  not recognised; atomic number 0 is used.\n"}));
}

// A comment line is one line: a title that holds a line end or a byte beyond ASCII keeps its
// place with a blank; trailing blanks go.
TEST(CubeFile, CommentLinesHoldPrintableTextOnly) {
    map_header h = small_header(3);
    h.title = "line\r\nbreak\x80   ";
    h.phase = "";
    h.maptyp = "FOBS";
    const std::vector<std::string> lines =
        lines_of(cube_of(map_of(h, SMALL_VALUES), without_atoms()).text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "peld FOBS: line  break ");
    EXPECT_EQ(lines[1], "lengths in Bohr; values as in the map, not in atomic units");
}

// A grid without divisions or without points has no voxel vectors; nothing is written.
TEST(CubeFile, GridWithoutDivisionsOrPointsEndsTheRunBeforeWriting) {
    struct fault_case {
        std::array<std::int32_t, 3> nxyzi, nxyzt;
        std::string message;
    };
    const fault_case cases[] = {
        {{4, 0, 2},
         {3, 2, 2},
         "Bad nxyzi value: 4 x 0 x 2\nA cube file needs grid divisions of at least 1.\n"},
        {{4, 3, -2},
         {3, 2, 2},
         "Bad nxyzi value: 4 x 3 x -2\nA cube file needs grid divisions of at least 1.\n"},
        {{4, 3, 2},
         {3, 2, 0},
         "Bad nxyzt value: 3 x 2 x 0\nA cube file needs at least 1 x 1 x 1 points.\n"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.message);
        map_header h = small_header(3);
        h.nxyzi = c.nxyzi;
        h.nxyzt = c.nxyzt;
        const fourier_map map =
            map_of(h, c.nxyzt[2] == 0 ? std::vector<std::vector<float>>{} : SMALL_VALUES);
        string_sink sink;
        output_stream out(sink, "m.cube");
        const fatal_error fault = test::catch_fatal(
            [&] { write_output(out, output_format::cube, map, small_crystal(), {}); });
        EXPECT_EQ(fault.stream, message_stream::standard_error);
        EXPECT_EQ(fault.text, c.message);
        out.finish();
        EXPECT_EQ(sink.bytes, "");
    }
}

// -cell: one full period from grid index 0 and every image of the atoms in the cell. P -1 on a
// cubic cell of 10 A with divisions 2, 2, 4 (5 A across and down, 2.5 A between sections): the
// point (i, j, k) is the image of (-i, -j, -k), which along a count of 2 is (i, j, -k), so
// section 3 is section 1 again, and section 2 is its own image.
TEST(CubeFile, WholeCellBySymmetry) {
    crystal_model model;
    model.cell = {10, 10, 10, 90, 90, 90};
    model.atoms = {{"C ", "C1 ", 0.1f, 0.2f, 0.3f, 1.0f}};
    model.natoms = 1;
    model.symmetry = *find_space_group("P -1");
    map_header h = small_header(3);
    h.phase = "test";
    h.nxyzi = {2, 2, 4};
    h.nxyzo = {0, 0, 0};
    h.nxyzt = {2, 2, 3};
    h.nrho = 4;
    const std::vector<std::vector<float>> values = {
        {1, 2, 3, 4}, {101, 102, 103, 104}, {201, 202, 203, 204}};
    const cube_run run = cube_of(map_of(h, values), model, true);
    // The atom at (0.1, 0.2, 0.3) as floats: (1.0000000149, 2.0000000298, 3.0000001192) A; its
    // image at (0.9, 0.8, 0.7) in the cell, as floats 0.89999998, 0.80000001, 0.69999999.
    EXPECT_EQ(run.text,
              "peld DELF: quartz difference map\n"
              "phase test; whole cell by P -1; lengths in Bohr; values as in the map, not "
              "in atomic units\n"
              "    2    0.000000    0.000000    0.000000\n"
              "    4   -0.000000   -0.000000    4.724315\n"
              "    2   -0.000000    9.448631    0.000000\n"
              "    2    9.448631    0.000000    0.000000\n"
              "    6    0.000000    1.889726    3.779452    5.669179\n"
              "    6    0.000000   17.007535   15.117809   13.228083\n"
              "  1.00000E+00  2.00000E+00\n  3.00000E+00  4.00000E+00\n"
              "  1.01000E+02  1.02000E+02\n  1.03000E+02  1.04000E+02\n"
              "  2.01000E+02  2.02000E+02\n  2.03000E+02  2.04000E+02\n"
              "  1.01000E+02  1.02000E+02\n  1.03000E+02  1.04000E+02\n");
    EXPECT_EQ(run.warnings, std::vector<std::string>{});

    // Without section 2 no image reaches it: 0, and a warning.
    h.nxyzt = {2, 2, 2};
    const cube_run part = cube_of(map_of(h, {values[0], values[1]}), model, true);
    EXPECT_EQ(part.warnings, std::vector<std::string>{"4 of 16 points of the cell are outside the "
                                                      "map; they are 0.\n"});
    const std::vector<std::string> lines = lines_of(part.text);
    ASSERT_EQ(lines.size(), 8u + 8u);
    EXPECT_EQ(lines[12], "  0.00000E+00  0.00000E+00");
    EXPECT_EQ(lines[13], "  0.00000E+00  0.00000E+00");
    EXPECT_EQ(lines[14], "  1.01000E+02  1.02000E+02");
}

// Two atoms of the file on one site (a mixed site, FE and MG sharing it) are both in the whole
// cell, each with its own images: P -1 on a cubic cell of 10 A puts (0.25, 0.5, 0.75) and
// (0.75, 0.5, 0.25), 2.5, 5 and 7.5 A along the axes, 4.7243, 9.4486 and 14.1729 Bohr.
TEST(CubeFile, WholeCellListsBothAtomsOfAMixedSite) {
    crystal_model model;
    model.cell = {10, 10, 10, 90, 90, 90};
    model.atoms = {{"FE", "FE1", 0.25f, 0.5f, 0.75f, 0.5f},
                   {"MG", "MG1", 0.25f, 0.5f, 0.75f, 0.5f}};
    model.natoms = 2;
    model.symmetry = *find_space_group("P -1");
    map_header h = small_header(3);
    h.nxyzi = {2, 2, 4};
    h.nxyzo = {0, 0, 0};
    h.nxyzt = {2, 2, 3};
    h.nrho = 4;
    const cube_run run =
        cube_of(map_of(h, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}), model, true);
    const std::vector<std::string> lines = lines_of(run.text);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[2].substr(0, 5), "    4");
    const double bohr = 1 / 0.529177210903; // per Angstrom
    const struct {
        int z;
        double x, y, z_;
    } want[] = {{26, 2.5, 5, 7.5}, {26, 7.5, 5, 2.5}, {12, 2.5, 5, 7.5}, {12, 7.5, 5, 2.5}};
    for (std::size_t n = 0; n < 4; ++n) {
        int number = 0;
        double charge = 0, x = 0, y = 0, z = 0;
        ASSERT_EQ(
            std::sscanf(lines[6 + n].c_str(), "%d %lf %lf %lf %lf", &number, &charge, &x, &y, &z),
            5)
            << lines[6 + n];
        EXPECT_EQ(number, want[n].z) << lines[6 + n];
        EXPECT_NEAR(x, want[n].x * bohr, 1e-4) << lines[6 + n];
        EXPECT_NEAR(y, want[n].y * bohr, 1e-4) << lines[6 + n];
        EXPECT_NEAR(z, want[n].z_ * bohr, 1e-4) << lines[6 + n];
    }
}

// The program writes expnam.cube, prints the element warning on standard error once and ends
// with status 0; -o names the file, and the last output option wins.
TEST(CubeFile, BatchRunWritesTheFileAndWarnsOnStandardError) {
    test::temp_folder folder;
    test::map_spec source = test::numbered_map({2, 1, 1}, 3);
    source.nxyzi = {2, 2, 2};
    test::write_file(folder.file("run1.fclc"), test::build_map(source));
    test::write_file(folder.file("run1.exp"),
                     test::build_exp(test::phase_records(1, "cube", {10, 10, 10, 90, 90, 90},
                                                         {{"SI", 0.5, 0.25, 0, 1, "SI1"},
                                                          {"XX", 0, 0, 0, 1, "X1"},
                                                          {"XX", 0.5, 0, 0, 1, "X2"}})));
    const test::run_result run = test::run_binary(folder.path(), {"-wingx", "-cube", "run1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Element XX not recognised; atomic number 0 is used.\n");
    // 10 A / 2 = 5 A = 9.448631 Bohr along each axis; Si at (5, 2.5, 0) A.
    EXPECT_EQ(test::read_text_output(folder.file("run1.cube")),
              "peld FCLC: test title\n"
              "phase test phase; lengths in Bohr; values as in the map, not in atomic units\n"
              "    3    0.000000    0.000000    0.000000\n"
              "    1   -0.000000   -0.000000    9.448631\n"
              "    1   -0.000000    9.448631    0.000000\n"
              "    2    9.448631    0.000000    0.000000\n"
              "   14    0.000000    9.448631    4.724315    0.000000\n"
              "    0    0.000000    0.000000    0.000000    0.000000\n"
              "    0    0.000000    9.448631    0.000000    0.000000\n"
              "  0.00000E+00  1.00000E+00\n");

    const test::run_result named =
        test::run_binary(folder.path(), {"-cube", "-o", "other.cube", "run1"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(test::read_text_output(folder.file("other.cube")),
              test::read_text_output(folder.file("run1.cube")));
    const test::run_result last = test::run_binary(folder.path(), {"-cube", "-wingx", "run1"});
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.err, "");
    EXPECT_TRUE(std::filesystem::exists(folder.file("run1.map")));
}

// -cube -cell reads the phase's space group; a symbol that cannot be understood is said on
// standard error and taken as P 1. A plain -cube run does not read the symbol at all.
TEST(CubeFile, BatchRunOfTheWholeCellReadsTheSpaceGroup) {
    struct symbol_case {
        std::string symbol;
        std::vector<std::string> arguments;
        std::string err;
        std::int32_t atoms; // listed in the cube
    };
    const symbol_case cases[] = {
        {"P -1", {"-cube", "-cell", "run1"}, "", 2},
        {"P 7", {"-cube", "-cell", "run1"}, "Space group P 7 not recognised; P 1 is used.\n", 1},
        {"P 7", {"-cube", "run1"}, "", 1},
        {"P -1", {"-cell", "-cube", "run1"}, "", 2},
    };
    for (const symbol_case& c : cases) {
        SCOPED_TRACE(c.symbol + " " + c.arguments[0]);
        test::temp_folder folder;
        test::map_spec source = test::numbered_map({2, 2, 2}, 3);
        source.nxyzi = {2, 2, 2};
        test::write_file(folder.file("run1.fclc"), test::build_map(source));
        std::vector<std::string> records = test::phase_records(
            1, "cube", {10, 10, 10, 90, 90, 90}, {{"SI", 0.25, 0.25, 0.25, 1, "SI1"}});
        records.push_back("CRS1  SG SYM  " + c.symbol);
        test::write_file(folder.file("run1.exp"), test::build_exp(records));
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        const std::vector<std::string> lines =
            lines_of(test::read_text_output(folder.file("run1.cube")));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2].substr(0, 5), "    " + std::to_string(c.atoms));
    }
}

// --- the example read back by ASE and drawn by PyMOL ---------------------------------------

// Runs a command, its output into `log`; the exit status and what it printed.
std::pair<int, std::string> run_command(const std::string& command, const std::string& log) {
    const int status = std::system((command + " > '" + log + "' 2>&1").c_str());
    return {status, test::read_file(log)};
}

// The bundled example converted in `folder` with `arguments` (expnam last).
void convert_example(const test::temp_folder& folder, const std::vector<std::string>& arguments) {
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        std::filesystem::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
    const test::run_result run = test::run_binary(folder.path(), arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(run.err, "");
}

fourier_map example_map() {
    std::filebuf file;
    file.open(PELD_EXAMPLES "/quartz.fclc", std::ios::in | std::ios::binary);
    return read_fourier_map(file);
}

// alpha-quartz (a = 4.9137, c = 5.4047 A) in GSAS's setting of P 32 2 1: the atoms of the
// example's experiment file.
constexpr double SI_X = 0.4697, SI_Z = 0.166667, O_X = 0.4135, O_Y = 0.2669, O_Z = 0.2858;

// The six operations of P 32 2 1 as the International Tables give them: rotation by rows, then
// the translation in 24ths.
constexpr std::array<std::array<int, 12>, 6> P3221_OPERATIONS = {{
    {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},     // x, y, z
    {0, -1, 0, 1, -1, 0, 0, 0, 1, 0, 0, 16},  // -y, x - y, z + 2/3
    {-1, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 8},   // -x + y, -x, z + 1/3
    {0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0},    // y, x, -z
    {1, -1, 0, 0, -1, 0, 0, 0, -1, 0, 0, 8},  // x - y, -y, -z + 1/3
    {-1, 0, 0, -1, 1, 0, 0, 0, -1, 0, 0, 16}, // -x, -x + y, -z + 2/3
}};

// The checker's expectations: the cell, the cube's axes (sections along c, rows along b, columns
// along a), the origin at the cell's origin, the atoms, the operations when `operations`, and the
// map's values in the cube's order over `points` (sections, rows, columns).
void write_expectations(const std::string& path, const std::vector<std::string>& atoms,
                        std::array<int, 3> points, bool operations = false) {
    const fourier_map map = example_map();
    std::ofstream out(path);
    out << "cell 4.9137 4.9137 5.4047 90 90 120\naxis 2 24\naxis 1 20\naxis 0 20\n"
        << "origin 0 0 0\n";
    for (const std::string& atom : atoms) out << "atom " << atom << '\n';
    if (operations)
        for (const auto& op : P3221_OPERATIONS) {
            out << "op";
            for (const int n : op) out << ' ' << n;
            out << '\n';
        }
    const auto across = static_cast<std::size_t>(map.header.nxyzt[0]);
    for (int k = 0; k < points[0]; ++k)
        for (int j = 0; j < points[1]; ++j)
            for (int i = 0; i < points[2]; ++i) {
                char line[40];
                const float v = map.sections[static_cast<std::size_t>(k)]
                                    .values[static_cast<std::size_t>(i) + across * j];
                std::snprintf(line, sizeof line, "value %.9g\n", static_cast<double>(v));
                out << line;
            }
}

std::string fractions(int number, double x, double y, double z) {
    char text[80];
    std::snprintf(text, sizeof text, "%d %.17g %.17g %.17g", number, x, y, z);
    return text;
}

void check_with_ase(const std::string& python, const test::temp_folder& folder) {
    const auto [status, output] =
        run_command(python + " '" PELD_CHECKS_FOLDER "/cube_ase_check.py' '" +
                        folder.file("quartz.cube") + "' '" + folder.file("expected.txt") + "'",
                    folder.file("check.txt"));
    EXPECT_EQ(status, 0) << output;
}

// The example's map covers the cell and its far faces: 21 x 21 x 25 points, the voxel vectors a
// twentieth of a and b and a 24th of c.
TEST(CubeFile, AseReadsTheExampleAtomsCellAxesAndEveryValue) {
    const std::string python = test::python_with({"ase.io.cube"});
    if (python.empty()) GTEST_SKIP() << "no python3 with ASE";
    test::temp_folder folder;
    convert_example(folder, {"-cube", "quartz"});
    write_expectations(folder.file("expected.txt"),
                       {fractions(14, SI_X, 0, SI_Z), fractions(8, O_X, O_Y, O_Z)}, {25, 21, 21});
    check_with_ase(python, folder);
}

// With -cell: one period, 24 x 20 x 20 points, the three Si and six O of the cell, and every
// point's value that of each of its symmetry images.
TEST(CubeFile, AseReadsTheWholeCellOfTheExampleWithItsSymmetry) {
    const std::string python = test::python_with({"ase.io.cube"});
    if (python.empty()) GTEST_SKIP() << "no python3 with ASE";
    test::temp_folder folder;
    convert_example(folder, {"-cube", "-cell", "quartz"});
    const double xs = SI_X, zs = SI_Z, x = O_X, y = O_Y, z = O_Z;
    write_expectations(folder.file("expected.txt"),
                       {fractions(14, xs, 0, zs), fractions(14, 0, xs, zs + 2.0 / 3),
                        fractions(14, 1 - xs, 1 - xs, zs + 1.0 / 3), fractions(8, x, y, z),
                        fractions(8, 1 - y, x - y, z + 2.0 / 3),
                        fractions(8, y - x + 1, 1 - x, z + 1.0 / 3), fractions(8, y, x, 1 - z),
                        fractions(8, x - y, 1 - y, 1.0 / 3 - z),
                        fractions(8, 1 - x, y - x + 1, 2.0 / 3 - z)},
                       {24, 20, 20}, true);
    check_with_ase(python, folder);
}

// A headless PyMOL loads the whole-cell cube as a map and as a structure, draws the density's
// isosurface with the atoms and writes a PNG, which must show both.
TEST(CubeFile, PymolDrawsTheExampleWithItsIsosurface) {
    const std::string pymol = test::pymol_command();
    if (pymol.empty()) GTEST_SKIP() << "no PyMOL";
    test::temp_folder folder;
    convert_example(folder, {"-cube", "-cell", "quartz"});
    const auto [status, output] =
        run_command(pymol + " '" PELD_CHECKS_FOLDER "/cube_pymol_picture.py' -- '" +
                        folder.file("quartz.cube") + "' '" + folder.file("quartz.png") + "' 4.0",
                    folder.file("pymol.txt"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("picture: 640 x 480"), std::string::npos) << output;
    if (const char* keep = std::getenv("PELD_KEEP_PICTURE"); keep && *keep)
        std::filesystem::copy_file(folder.file("quartz.png"), keep,
                                   std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace peld
