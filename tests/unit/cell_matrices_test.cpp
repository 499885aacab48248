// The matrices between fractional and Cartesian coordinates. Expected values are worked from the
// cell by hand: cos(90 x 0.01745329252) = -5.1034119672569625e-12 (the constant is a little more
// than pi/180), so right angles leave tiny off-diagonal elements.
#include "geometry/cell_matrices.hpp"

#include "catch_fatal.hpp"

#include <gtest/gtest.h>

namespace peld {
namespace {

cell_matrices matrices_of(float a, float b, float c, float alpha, float beta, float gamma) {
    return build_cell_matrices({a, b, c, alpha, beta, gamma});
}

TEST(CellMatrices, CubicCellOfEdgeTen) {
    const cell_matrices m = matrices_of(10, 10, 10, 90, 90, 90);
    const auto& tc = m.to_cartesian;
    const auto& tf = m.to_fractional;
    // b cos(gamma), c cos(beta) and -c cos(alpha*) sin(beta), each 10 x -5.1034119672569625e-12
    // rounded to float.
    const float off = -0x1.c0e6ap-35f;
    const matrix3 cartesian = {10, off, off, 0, 10, off, 0, 0, 10};
    EXPECT_EQ(tc, cartesian);
    EXPECT_NEAR(off, -5.1e-11, 0.01e-11);
    // -cos(gamma) / (sin(gamma) a) is float(5.1034119672569625e-13); element 2 multiplies by
    // a* rounded to float (0.100000001490116...), which moves it up by one unit in the last place.
    const matrix3 fractional = {
        0.1f, 0x1.1f4beap-41f, 0x1.1f4becp-41f, 0, 0.1f, 0x1.1f4beap-41f, 0, 0, 0.1f};
    EXPECT_EQ(tf, fractional);
}

TEST(CellMatrices, CellWithoutPositiveVolumeFails) {
    struct bad_cell {
        std::array<float, 6> cell;
        const char* value;
    };
    // A zero cell gives vol^2 = 0; angles of 30, 30, 90 cannot close:
    // (2 ca cb cg - (ca^2 + cb^2 + cg^2 - 1)) = -0.5 - 4.7e-12, times 10^6.
    const bad_cell cases[] = {{{0, 0, 0, 0, 0, 0}, "0.000000"},
                              {{10, 10, 10, 30, 30, 90}, "-500000.000005"}};
    for (const auto& c : cases) {
        const fatal_error fault = test::catch_fatal(
            [&] { matrices_of(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]); });
        EXPECT_EQ(fault.stream, message_stream::standard_output);
        EXPECT_EQ(fault.text, std::string("Error: Bad unit cell volume: vol^2 = ") + c.value +
                                  "\nUnit cell params have not been read correctly.\n"
                                  "You can still output in ASCII format.\n");
    }
}

TEST(CellMatrices, ApplyMatrixThereAndBack) {
    // Monoclinic: a 6, b 7, c 8, beta 120; to_cartesian[2] = c cos(beta) = -4 and
    // to_cartesian[8] = c sin(beta) = 6.9282.
    const cell_matrices m = matrices_of(6, 7, 8, 90, 120, 90);
    const auto& tc = m.to_cartesian;
    EXPECT_EQ(apply_matrix(tc, 1, 0, 0), (std::array<float, 3>{6, 0, 0}));
    EXPECT_EQ(apply_matrix(tc, 0, 0, 1), (std::array<float, 3>{tc[2], tc[5], tc[8]}));
    EXPECT_NEAR(tc[2], -4.0, 1e-5);
    EXPECT_NEAR(tc[8], 6.92820, 1e-5);

    const auto p = apply_matrix(tc, 0.25f, 0.5f, 0.75f);
    EXPECT_NEAR(p[0], 6 * 0.25 - 4 * 0.75, 1e-5);
    EXPECT_NEAR(p[1], 7 * 0.5, 1e-5);
    const auto back = apply_matrix(m.to_fractional, p[0], p[1], p[2]);
    EXPECT_NEAR(back[0], 0.25, 1e-6);
    EXPECT_NEAR(back[1], 0.5, 1e-6);
    EXPECT_NEAR(back[2], 0.75, 1e-6);
}

TEST(CellMatrices, ApplyMatrixSumsInDoubleAndRoundsOnce) {
    // 1 + 2^-24 + 2^-24: summed in float each addition would round back to 1.
    matrix3 m{};
    m[0] = m[1] = m[2] = 1.0f;
    EXPECT_EQ(apply_matrix(m, 1.0f, 0x1p-24f, 0x1p-24f)[0], 1.0f + 0x1p-23f);
    EXPECT_EQ(apply_matrix(m, 0, 0, 0), (std::array<float, 3>{0, 0, 0}));
}

} // namespace
} // namespace peld
