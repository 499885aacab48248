// The Project XD grid file, written in-process from hand-filled models. Expected texts are worked
// out by hand from the format; the cases it shares with the Marching Cubes file are in
// resampled_writers_test.cpp.
#include "catch_fatal.hpp"
#include "resample_fixture.hpp"
#include "resampled_checks.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace peld {
namespace {

using test::map_spec;
using test::value_lines;

std::string write_grd(const crystal_model& model, const map_spec& source) {
    return test::written(output_format::xd, test::map_from_spec(source), model);
}

TEST(XdGrid, SmallOrthogonalMapByteForByte) {
    // See orthogonal_spec for the box and the samples: the origin is (-5e, -e, 0) with
    // e = 5.1034119672569625e-12, and the extents are 3 + 5e, 4 + e and 1. The atoms lie at
    // fractional (0.125, 0.25, 0.5) and (0, 0.5, 0.25); the second one's x is
    // 8 (-e) 0.5 + 2 (-e) 0.25, which prints with its sign straight after an 11-character label.
    std::string expected = "3DGRDFIL  0\n"
                           "         ESP\n"
                           "\n"
                           "! Gridpoints, Origin, Physical Dimensions\n"
                           "              4              3              2\n"
                           "   -2.55171E-11   -5.10341E-12    0.00000E+00\n"
                           "     3.0000         4.0000         1.0000    \n"
                           "! Objects\n"
                           "         2\n"
                           "O1         "
                           " 0.50000   2.00000   1.00000 ATOM\n"
                           "SI2ABCDEFGH"
                           "-0.00000   4.00000   0.50000 ATOM\n"
                           "! Connections\n"
                           "         0\n"
                           "! Values";
    // x fastest: rows y = -e, 2, 4 of x = -5e, 1, 2, 3, in the planes z = 0 and 0.5. Every
    // sample takes the value of its grid point (i, j, k) = (x, y / 2, 2 z): those a hair below
    // the map, and those on its last planes x = 3 and y = 4, the values of the faces.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) {
            expected += '\n';
            for (int i = 0; i < 4; ++i) {
                char field[32];
                std::snprintf(field, sizeof field, "%13.4E", 100 * k + 10 * j + i + 0.25);
                expected += field;
            }
        }
    EXPECT_EQ(write_grd(test::orthogonal_model(), test::orthogonal_spec()), expected);
}

TEST(XdGrid, RowOfTenValuesIsSplitSixAndFour) {
    // Ten map points across give x = -5e, 1, ..., 9: ten values in each of the 3 x 2 rows.
    map_spec source = test::orthogonal_spec();
    source.nxyzt[0] = 10;
    source.sections = test::section_values(source.nxyzt, [](int, int, int) { return 1.0f; });
    const std::string text = write_grd(test::orthogonal_model(), source);
    const auto lines = value_lines(text);
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t n = 0; n < lines.size(); ++n)
        EXPECT_EQ(lines[n].size(), n % 2 == 0 ? 78u : 52u) << n;
    // The row y = 2 of the plane z = 0: x = -5e (a hair below the map), 1 ... 8, and 9 (its last
    // plane) all take the map's value 1.
    std::string six, four;
    for (int n = 0; n < 6; ++n) six += "   1.0000E+00";
    for (int n = 0; n < 4; ++n) four += "   1.0000E+00";
    EXPECT_EQ(lines[2], six);
    EXPECT_EQ(lines[3], four);
    EXPECT_NE(text.back(), '\n');
}

// Nothing is sampled once a write has failed: a grid of a million points, 13 times the
// output's buffer, ends at the first block.
TEST(XdGrid, StopsAtTheFirstFailedWrite) {
    fourier_map map;
    map.header.nxyzi = {1 << 10, 1 << 10, 4};
    map.header.nxyzt = {(1 << 10) + 1, (1 << 10) + 1, 2};
    map.sections.resize(2);
    for (map_section& section : map.sections)
        section.values.assign(std::size_t{(1 << 10) + 1} * ((1 << 10) + 1), 1.0f);
    test::failing_sink sink;
    output_stream out(sink, "/dev/full");
    const fatal_error fault = test::catch_fatal(
        [&] { write_output(out, output_format::xd, map, test::orthogonal_model(), {}); });
    EXPECT_EQ(fault.text, "Error writing /dev/full.\n");
    EXPECT_EQ(sink.writes, 1);
}

TEST(XdGrid, MonoclinicCellResampled) {
    auto model = test::model_with_cell(6.763493f, 13.803014f, 7.689354f, 90, 124.0869f, 90);
    test::add_kryptonite_first_atom(model);
    test::check_kryptonite_grd(write_grd(model, test::kryptonite_spec()), 1);
}

} // namespace
} // namespace peld
