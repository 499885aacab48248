#pragma once
// Distances between fractional positions of a crystal, through the lattice translations.
#include "geometry/cell_matrices.hpp"
#include "geometry/positions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace peld {

// Distances in the crystal: the shortest Cartesian length of a fractional difference over every
// lattice translation. Rounding each component to the nearest whole cell can miss the shortest
// in an oblique cell, so the 27 translations around it are all tried.
class crystal_metric {
  public:
    explicit crystal_metric(const cell_matrices& matrices) : m_(matrices.to_cartesian) {
        std::size_t n = 0;
        for (int s0 = -1; s0 <= 1; ++s0)
            for (int s1 = -1; s1 <= 1; ++s1)
                for (int s2 = -1; s2 <= 1; ++s2)
                    shifts_[n++] = cartesian({1.0 * s0, 1.0 * s1, 1.0 * s2});
    }

    peld::cartesian cartesian(const std::array<double, 3>& f) const { return cartesian_of(m_, f); }

    // The lattice translation of `to` that lies nearest to `from`.
    std::array<double, 3> nearest_image(const std::array<double, 3>& from,
                                        const std::array<double, 3>& to) const {
        const std::array<double, 3> d = reduced_difference(from, to);
        const std::array<double, 3> v = cartesian(d);
        double best = std::numeric_limits<double>::infinity();
        std::size_t nearest = 13; // no shift
        for (std::size_t n = 0; n < shifts_.size(); ++n) {
            const auto& s = shifts_[n];
            const double x = v[0] + s[0], y = v[1] + s[1], z = v[2] + s[2];
            if (x * x + y * y + z * z < best) best = x * x + y * y + z * z, nearest = n;
        }
        const double shift[3] = {static_cast<double>(nearest / 9) - 1.0,
                                 static_cast<double>(nearest / 3 % 3) - 1.0,
                                 static_cast<double>(nearest % 3) - 1.0};
        return {from[0] + d[0] + shift[0], from[1] + d[1] + shift[1], from[2] + d[2] + shift[2]};
    }

    double distance(const std::array<double, 3>& from, const std::array<double, 3>& to) const {
        const std::array<double, 3> d = reduced_difference(from, to);
        const std::array<double, 3> v = cartesian(d);
        double best = std::numeric_limits<double>::infinity();
        for (const std::array<double, 3>& s : shifts_) {
            const double x = v[0] + s[0], y = v[1] + s[1], z = v[2] + s[2];
            best = std::min(best, x * x + y * y + z * z);
        }
        return std::sqrt(best);
    }

  private:
    // to - from, brought by whole cells to within half a cell along each axis.
    static std::array<double, 3> reduced_difference(const std::array<double, 3>& from,
                                                    const std::array<double, 3>& to) {
        std::array<double, 3> d{};
        for (std::size_t a = 0; a < 3; ++a) {
            d[a] = to[a] - from[a];
            d[a] -= std::nearbyint(d[a]);
        }
        return d;
    }

    matrix3 m_;
    std::array<std::array<double, 3>, 27> shifts_{};
};

} // namespace peld
