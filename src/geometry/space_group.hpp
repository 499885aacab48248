#pragma once
// A space-group operation in fractional coordinates. The space-group tables that give a phase its
// operations come with the symmetry work; the peak search needs only this record of one operation.
#include <array>

namespace peld {

inline constexpr int SYMMETRY_DENOMINATOR = 24;

// x' = rot x + tran / 24 in fractional coordinates, x a column; rot's elements are -1, 0 or 1,
// and tran lies in [0, 24).
struct symmetry_op {
    std::array<std::array<int, 3>, 3> rot{};
    std::array<int, 3> tran{};
    friend bool operator==(const symmetry_op&, const symmetry_op&) = default;
};

} // namespace peld
