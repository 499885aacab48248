/*
 * Copies a header's counts, divisions and origin into a grid and, given sections, adds pointers to
 * their values, setting usable only once every size check has passed.
 */
#include "geometry/map_grid.hpp"

#include <algorithm>
#include <limits>

namespace peld {

double map_grid::coordinate(std::size_t d, double index) const {
    // With 100 divisions and an origin of -10, index 35 gives (-10 + 35) / 100 = 0.25.
    return divisions[d] > 0
               ? (static_cast<double>(origin[d]) + index) / static_cast<double>(divisions[d])
               : std::numeric_limits<double>::quiet_NaN();
}

map_grid grid_of(const map_header& header) {
    map_grid g;
    g.axis = header.axes.of_direction;
    for (std::size_t d = 0; d < 3; ++d) {
        // A negative count becomes 0 here, since the cast to std::size_t below would make it huge.
        g.points[d] = std::max<std::int64_t>(header.nxyzt[d], 0);
        g.divisions[d] = header.nxyzi[d];
        g.origin[d] = header.nxyzo[d];
    }
    g.positioned = g.divisions[0] > 0 && g.divisions[1] > 0 && g.divisions[2] > 0;
    return g;
}

map_grid grid_of(const map_header& header, const std::vector<map_section>& sections) {
    map_grid g = grid_of(header);
    g.sections_given = sections.size();
    const auto held = std::min(static_cast<std::size_t>(g.points[2]), sections.size());
    g.sections.reserve(held);
    // These pointers borrow the sections' storage, so the sections must outlive the grid
    // unchanged.
    for (std::size_t k = 0; k < held; ++k) g.sections.push_back(sections[k].values.data());

    if (g.points[0] < 1 || g.points[1] < 1 || g.points[2] < 1) return g;
    if (held < static_cast<std::size_t>(g.points[2])) return g;
    const auto per_section = static_cast<std::size_t>(g.points[0] * g.points[1]);
    for (std::size_t k = 0; k < held; ++k)
        if (sections[k].values.size() < per_section) return g;
    g.usable = true;
    return g;
}

} // namespace peld
