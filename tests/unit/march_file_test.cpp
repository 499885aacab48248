// The Marching Cubes keyword file, written in-process from hand-filled models. Expected texts are
// worked out by hand from the format; the cases it shares with the XD grid file are in
// resampled_writers_test.cpp.
#include "resample_fixture.hpp"
#include "resampled_checks.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace peld {
namespace {

using test::map_spec;

std::string write_fou(const crystal_model& model, const map_spec& source) {
    return test::written(output_format::march, test::map_from_spec(source), model);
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
    const std::string tiny = "    -0.00000000 \n";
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
    // x slowest, y fastest: columns x = -5e, 1, 2, 3 of y = -e, 2, 4. Every sample takes the
    // value of its grid point (i, j, k) = (x, y / 2, 2 z): those a hair below the map, and those
    // on its last planes x = 3 and y = 4, the values of the faces.
    for (int k = 0; k < 2; ++k) {
        expected += "BLOCK \n      12 \n";
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                char line[32];
                std::snprintf(line, sizeof line, "%15.8f\n", 100 * k + 10 * j + i + 0.25);
                expected += line;
            }
    }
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

    EXPECT_EQ(write_fou(test::orthogonal_model(), test::orthogonal_spec()), expected);
}

TEST(MarchFile, MonoclinicCellResampled) {
    auto model = test::model_with_cell(6.763493f, 13.803014f, 7.689354f, 90, 124.0869f, 90);
    test::add_kryptonite_first_atom(model);
    test::check_kryptonite_fou(write_fou(model, test::kryptonite_spec()), 1);
}

} // namespace
} // namespace peld
