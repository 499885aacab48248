#pragma once
// The matrices between fractional coordinates and Cartesian coordinates in Angstrom, with x along
// a, y in the plane of a and b, z perpendicular to it (both matrices upper triangular).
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

} // namespace peld
