#pragma once
// The plane of a map section in true geometry: the steps of its grid as 2-D vectors in Angstrom,
// across along the first axis of the plane and down at the cell's angle between the two cell axes
// that the across and down directions follow (gamma for a and b, beta for a and c, alpha for b
// and c). Grid point (i, j) of the section lies at i * across + j * down.
#include <array>
#include <cmath>
#include <numbers>

namespace peld {

struct plane_steps {
    std::array<double, 2> across{1, 0};
    std::array<double, 2> down{0, 1};
};

// Steps of the given lengths (cell edge over grid divisions) at `angle_degrees` to each other.
inline plane_steps section_plane_steps(double across_length, double down_length,
                                       double angle_degrees) {
    const double angle = angle_degrees * (std::numbers::pi / 180.0);
    return {{across_length, 0.0}, {down_length * std::cos(angle), down_length * std::sin(angle)}};
}

inline std::array<double, 2> plane_position(const plane_steps& steps, double i, double j) {
    return {i * steps.across[0] + j * steps.down[0], i * steps.across[1] + j * steps.down[1]};
}

} // namespace peld
