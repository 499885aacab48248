#pragma once
// Positions in the crystal, typed by their frame so that a fractional point is never taken for a
// Cartesian one: fractional coordinates along the cell axes a, b, c, and Cartesian coordinates in
// Angstrom (x along a, y in the plane of a and b). Each is the three numbers and nothing more, so
// every sum over them is the one written where it is used.
#include <array>

namespace peld {

template <typename real>
struct fractional_in : std::array<real, 3> {};

template <typename real>
struct cartesian_in : std::array<real, 3> {};

using fractional = fractional_in<double>;
using cartesian = cartesian_in<double>;
// The writers' points, held in float as the format's own program held them.
using fractional_f = fractional_in<float>;
using cartesian_f = cartesian_in<float>;

} // namespace peld
