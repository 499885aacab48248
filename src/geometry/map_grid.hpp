#pragma once
// The map's grid in the cell, built once from the header and the sections: the points along each
// grid direction (0 across a section, 1 down, 2 the sections), the divisions of the cell edge
// that each follows, the grid index of the map's first point, the cell axis of each direction,
// the sections' values and what of them can be used; and the mapping between grid indices and
// fractional coordinates. The sampler, the expansion of the cell, the peak search and the report
// all read the grid through it.
#include "geometry/positions.hpp"
#include "model/fourier_map.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace peld {

using grid_index = std::array<std::int64_t, 3>;

struct map_grid {
    grid_index points{};               // nxyzt by grid direction, none below 0
    grid_index divisions{};            // nxyzi by grid direction, as the header gives them
    grid_index origin{};               // nxyzo by grid direction
    std::array<std::size_t, 3> axis{}; // the cell axis (0 a, 1 b, 2 c) grid direction d follows
    // The values of the first `points[2]` sections that the map holds (fewer when it holds
    // fewer); section k's value at (i, j) is sections[k][i + j * points[0]] when `usable`.
    std::vector<const float*> sections;
    std::size_t sections_given = 0; // the sections the map holds, whatever the header says
    // There is a point, and every section that the header counts is held with all its points.
    // The map reader makes every map so; a map built in memory may not be.
    bool usable = false;
    bool positioned = false; // every direction has divisions, so every point a position

    float at(std::int64_t i, std::int64_t j, std::int64_t k) const {
        return sections[static_cast<std::size_t>(k)][static_cast<std::size_t>(i + j * points[0])];
    }

    // The fractional coordinates, by cell axis, of grid point `index` (any integers): each
    // quotient (nxyzo + index) / nxyzi taken in double, then held as `real`.
    template <typename real = double>
    fractional_in<real> fractional_at(const grid_index& index) const {
        fractional_in<real> f{};
        for (std::size_t d = 0; d < 3; ++d)
            f[axis[d]] = static_cast<real>(static_cast<double>(index[d] + origin[d]) /
                                           static_cast<double>(divisions[d]));
        return f;
    }

    // The fractional coordinate along grid direction d of a grid index given in double; NaN
    // without divisions along it.
    double coordinate(std::size_t d, double index) const;

    // The grid position (divisions f - origin) along direction d of fractional coordinates f.
    template <typename real>
    double position(std::size_t d, const fractional_in<real>& f) const {
        return static_cast<double>(divisions[d]) * f[axis[d]] - static_cast<double>(origin[d]);
    }
};

// The grid of the header alone: its counts and mapping, no sections, never usable.
map_grid grid_of(const map_header& header);
// The grid of a map with these sections.
map_grid grid_of(const map_header& header, const std::vector<map_section>& sections);

} // namespace peld
