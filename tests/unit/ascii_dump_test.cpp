// The ASCII dump of small maps, against texts written out by hand from the format.
#include "map_builder.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

namespace peld {
namespace {

// Builds a small map of two sections in memory, dumps it through the ASCII writer and compares the
// text, spaces included. The fixture holds a model and a map that agree with one another; a test
// alters them before calling dump, which passes both to the writer with a precision and a scale.
// The last test instead runs the program on a map file and reads back the text file it leaves.
struct fixture {
    crystal_model model;
    fourier_map map;

    fixture() {
        model.cell = {10, 20, 30, 90, 90, 120};
        model.atoms = {{"SI", "SI1        ", 0.4697f, 0, 0, 0.5f},
                       {"O ", "O1         ", -0.029366f, 0.25f, 1.0f / 3.0f, 0.75f}};
        model.natoms = 2;
        // nxyzi divides the cell edges into steps, while nxyzt counts the points held. Both run
        // across, down, section, so with msect 3 the steps are 10/4 = 2.5, 20/5 = 4 and 30/8 =
        // 3.75.
        map.header.nxyzi = {4, 5, 8};
        map.header.nxyzt = {3, 2, 2};
        // One section is 3 across by 2 down, so its 6 values are all grid points, the across
        // direction running fastest.
        map.header.nrho = 6;
        map.header.msect = 3;
        map.sections = {{{12.7f, -0.5f, 2.5f, 3.5f, -12.5f, 0.25f}, {}},
                        {{100.0f, 1234567.0f, -7.75f, 0.0f, 1e-3f, 99.5f}, {}}};
    }

    // The header keeps the axes apart from msect, so both must change together. The result of
    // axes_of_msect is dereferenced unchecked: pass a value that has axes, such as 1, 2 or 3.
    void set_msect(std::int32_t msect) {
        map.header.msect = msect;
        map.header.axes = *axes_of_msect(msect);
    }

    std::string dump(std::int32_t precision, double scale) const {
        writer_options options;
        options.ascii = {precision, scale};
        return test::written(output_format::ascii, map, model, options);
    }
};

// Stops before the direction lines, the first part of the text that depends on msect, so tests
// with different section directions can share it.
const std::string HEADING =
    "Unit cell: 10.000000 20.000000 30.000000 90.000000 90.000000 120.000000\n"
    "Number of atoms: 2\n"
    "SI1         0.469700 0.000000 0.000000 0.500000\n"
    "O1          -0.029366 0.250000 0.333333 0.750000\n"
    "Number of sections: 2\n"
    "Each section: 3 grid points across by 2 grid points down.\n";

TEST(AsciiDump, WritesEveryValueAtPrecisionZero) {
    fixture f;
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -12.5 gives -12 and 99.5
    // gives 100. -0.5 keeps its sign as -0. Values are right-aligned in 6 characters plus a space,
    // and 1234567, with 7 digits, widens its own column instead of being cut.
    EXPECT_EQ(f.dump(0, 1.0), HEADING + "Sections increase up z in steps of 3.750000 Angstroms.\n"
                                        "x increasing left to right in 2.500000 Angstrom steps.\n"
                                        "y increasing top to bottom in 4.000000 Angstrom steps.\n"
                                        "\nSection 0\n"
                                        "    13     -0      2 \n"
                                        "     4    -12      0 \n"
                                        "\nSection 1\n"
                                        "   100 1234567     -8 \n"
                                        "     0      0    100 \n");
}

TEST(AsciiDump, ScalesAndWidensAtPrecisionSix) {
    fixture f;
    f.set_msect(1);
    // The field is now 12 wide, 6 more than the decimals. The scale applies before formatting:
    // 12.7 x -2 = -25.4, and 0 x -2 is a negative zero, printed with its sign.
    EXPECT_EQ(f.dump(6, -2.0), HEADING + "Sections increase up x in steps of 1.250000 Angstroms.\n"
                                         "y increasing left to right in 5.000000 Angstrom steps.\n"
                                         "z increasing top to bottom in 6.000000 Angstrom steps.\n"
                                         "\nSection 0\n"
                                         "  -25.400000     1.000000    -5.000000 \n"
                                         "   -7.000000    25.000000    -0.500000 \n"
                                         "\nSection 1\n"
                                         " -200.000000 -2469134.000000    15.500000 \n"
                                         "   -0.000000    -0.002000  -199.000000 \n");
}

TEST(AsciiDump, DirectionLinesFollowMsect) {
    fixture f;
    f.set_msect(2);
    const std::string two = f.dump(1, 1.0);
    // The steps follow the direction, not the letter: y now takes the section count, 20/8 = 2.5, z
    // the across count, 30/4 = 7.5, and x the down count, 10/5 = 2.
    EXPECT_NE(two.find("Sections increase up y in steps of 2.500000 Angstroms.\n"
                       "z increasing left to right in 7.500000 Angstrom steps.\n"
                       "x increasing top to bottom in 2.000000 Angstrom steps.\n"
                       "\nSection 0\n"
                       "   12.7    -0.5     2.5 \n"),
              std::string::npos);
}

TEST(AsciiDump, ZeroStateHasZeroCellAndNoAtoms) {
    fixture f;
    zero_unit_cell(f.model);
    f.map.sections.clear();
    // Keeps the header's section count in step with the emptied list. The 3 by 2 grid stays and is
    // still reported.
    f.map.header.nxyzt[2] = 0;
    EXPECT_EQ(f.dump(0, 1.0), "Unit cell: 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
                              "Number of atoms: 0\n"
                              "Number of sections: 0\n"
                              "Each section: 3 grid points across by 2 grid points down.\n"
                              "Sections increase up z in steps of 0.000000 Angstroms.\n"
                              "x increasing left to right in 0.000000 Angstrom steps.\n"
                              "y increasing top to bottom in 0.000000 Angstrom steps.\n");
    // A negative count is printed as it stands, and the section count must follow directly, with
    // no atom lines between.
    f.model.natoms = -3;
    EXPECT_NE(f.dump(0, 1.0).find("Number of atoms: -3\nNumber of sections"), std::string::npos);
}

// The batch conversion through the built program: map in, dump out, and on standard error only
// that there is no experiment file.
TEST(AsciiDump, BatchRunConvertsAMapFile) {
    test::temp_folder folder;
    test::map_spec source = test::numbered_map({2, 2, 2}, 3, 512);
    source.nxyzi = {2, 2, 2};
    test::write_file(folder.file("run1.fclc"), test::build_map(source));
    const test::run_result run = test::run_binary(folder.path(), {"-ascii", "2", "120.56", "run1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n");
    // The values are 0 to 3 in the first section and 100 to 103 in the second, times 120.56: 103
    // gives 12417.68, which exactly fills the 8 characters used at two decimals.
    EXPECT_EQ(test::read_text_output(folder.file("run1.txt")),
              "Unit cell: 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
              "Number of atoms: 0\nNumber of sections: 2\n"
              "Each section: 2 grid points across by 2 grid points down.\n"
              "Sections increase up z in steps of 0.000000 Angstroms.\n"
              "x increasing left to right in 0.000000 Angstrom steps.\n"
              "y increasing top to bottom in 0.000000 Angstrom steps.\n"
              "\nSection 0\n    0.00   120.56 \n  241.12   361.68 \n"
              "\nSection 1\n12056.00 12176.56 \n12297.12 12417.68 \n");
}

} // namespace
} // namespace peld
