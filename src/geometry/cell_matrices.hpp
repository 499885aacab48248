#pragma once
// The matrices between fractional coordinates and Cartesian coordinates in Angstrom, with x along
// a, y in the plane of a and b, z perpendicular to it (both matrices upper triangular).
#include "geometry/positions.hpp"
#include "model/crystal_model.hpp"

#include <array>

namespace peld {

// Degrees to radians. The constant is a little more than pi/180, so a right angle has a cosine of
// about -5.1e-12 rather than 0; that shows in the files written from the matrices.
inline constexpr double RADIANS_PER_DEGREE = 0.01745329252;

// 3 x 3, row by row.
using matrix3 = std::array<float, 9>;

struct cell_matrices {
    matrix3 to_cartesian{};
    matrix3 to_fractional{};
};

// The matrices of the cell. A cell without positive volume ends the run.
cell_matrices build_cell_matrices(const unit_cell& cell);

// The matrix applied to (x, y, z): each sum taken in double, rounded once to float.
std::array<float, 3> apply_matrix(const matrix3& matrix, float x, float y, float z);

// The writers' conversions, in float as apply_matrix rounds them.
inline cartesian_f cartesian_of(const cell_matrices& matrices, const fractional_f& f) {
    return {apply_matrix(matrices.to_cartesian, f[0], f[1], f[2])};
}
inline fractional_f fractional_of(const cell_matrices& matrices, const cartesian_f& p) {
    return {apply_matrix(matrices.to_fractional, p[0], p[1], p[2])};
}

// A position given in double, kept in double: each row of the (float) matrix times f, summed
// in double from the first column to the last.
inline cartesian cartesian_of(const matrix3& to_cartesian, const std::array<double, 3>& f) {
    const matrix3& m = to_cartesian;
    return {{m[0] * f[0] + m[1] * f[1] + m[2] * f[2], m[3] * f[0] + m[4] * f[1] + m[5] * f[2],
             m[6] * f[0] + m[7] * f[1] + m[8] * f[2]}};
}
inline cartesian cartesian_of(const cell_matrices& matrices, const fractional& f) {
    return cartesian_of(matrices.to_cartesian, f);
}

} // namespace peld
