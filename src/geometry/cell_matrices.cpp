/*
 * Turns the edges and angles of a cell into two upper triangular matrices, and multiplies a point
 * by such a matrix. Both matrices are built from the same volume and reciprocal-cell terms, so
 * each undoes the other up to float rounding.
 */
#include "geometry/cell_matrices.hpp"

#include "model/fatal.hpp"
#include "text/printf_fields.hpp"

#include <cmath>

namespace peld {

cell_matrices build_cell_matrices(const unit_cell& cell) {
    const double a = cell.a, b = cell.b, c = cell.c;
    const double alpha = cell.alpha * RADIANS_PER_DEGREE;
    const double beta = cell.beta * RADIANS_PER_DEGREE;
    const double gamma = cell.gamma * RADIANS_PER_DEGREE;
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);

    // The grouping is part of the result: other orders differ in the last bits.
    const double vol2 =
        (2.0 * (ca * (cg * cb)) - (((cb * cb + ca * ca) + cg * cg) - 1.0)) * c * c * b * b * a * a;
    // The negated test also refuses NaN. It has to precede the square root and the divisions by
    // the volume and the sines.
    if (!(vol2 > 0.0))
        fail_on_stdout("Error: Bad unit cell volume: vol^2 = " + fixed_text(vol2) +
                       "\nUnit cell params have not been read correctly.\n"
                       "You can still output in ASCII format.\n");
    const double volume = std::sqrt(vol2);

    const double cos_alpha_star = (cg * cb - ca) / (sg * sb);
    // For a right-angled 10 x 20 x 30 cell, about 200 / 6000 = 1/30.
    const double q = (a * (sg * b)) / volume; // 1 / to_cartesian[8]
    // Rounded to float before it enters to_frac[2]; keeping it in double could change that entry's
    // last bits.
    const float a_star = static_cast<float>(((sa * c) * b) / volume);

    cell_matrices m;
    auto& to_cart = m.to_cartesian;
    to_cart[0] = cell.a;
    to_cart[1] = static_cast<float>(b * cg);
    to_cart[2] = static_cast<float>(c * cb);
    to_cart[3] = 0.0f;
    to_cart[4] = static_cast<float>(b * sg);
    // Equals c * (ca - cb * cg) / sg, as sb cancels the one in cos_alpha_star's divisor.
    to_cart[5] = static_cast<float>((-c * cos_alpha_star) * sb);
    to_cart[6] = 0.0f;
    to_cart[7] = 0.0f;
    to_cart[8] = static_cast<float>(1.0 / q);

    auto& to_frac = m.to_fractional;
    to_frac[0] = static_cast<float>(1.0 / a);
    to_frac[1] = static_cast<float>(-cg / (sg * a));
    to_frac[2] = static_cast<float>(((cg * ca - cb) / (sg * sa)) * static_cast<double>(a_star));
    to_frac[3] = 0.0f;
    to_frac[4] = static_cast<float>(1.0 / (sg * b));
    to_frac[5] = static_cast<float>((((sb * c) * a) / volume) * cos_alpha_star);
    to_frac[6] = 0.0f;
    to_frac[7] = 0.0f;
    to_frac[8] = static_cast<float>(q);
    return m;
}

std::array<float, 3> apply_matrix(const matrix3& m, float x, float y, float z) {
    // Widening the coordinates first makes each product double, although the matrix entries are
    // float.
    const double dx = x, dy = y, dz = z;
    return {static_cast<float>(m[0] * dx + m[1] * dy + m[2] * dz),
            static_cast<float>(m[3] * dx + m[4] * dy + m[5] * dz),
            static_cast<float>(m[6] * dx + m[7] * dy + m[8] * dz)};
}

} // namespace peld
