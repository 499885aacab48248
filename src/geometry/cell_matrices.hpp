#pragma once
// The matrices between fractional coordinates and Cartesian coordinates in Angstrom, with x along
// a, y in the plane of a and b, z perpendicular to it (both matrices upper triangular).
#include "input/crystal_model.hpp"

#include <array>

namespace peld {

// Degrees to radians. The constant is a little more than pi/180, so a right angle has a cosine of
// about -5.1e-12 rather than 0; that shows in the files written from the matrices.
inline constexpr double RADIANS_PER_DEGREE = 0.01745329252;

// Fills `to_cartesian` and `to_fractional` from the cell. A cell without positive volume ends the
// run, with the matrices untouched.
void build_cell_matrices(crystal_model& model);

// The 3x3 part of a matrix applied to (x, y, z): each sum taken in double, rounded once to float.
std::array<float, 3> apply_matrix(const std::array<float, 12>& matrix, float x, float y, float z);

} // namespace peld
