#include "geometry/grid.hpp"

namespace peld {

std::array<float, 3> grid_to_fractional(const map_header&, std::int32_t, std::int32_t,
                                        std::int32_t) {
    return {};
}

std::array<std::int32_t, 3> locate_grid_cell(const map_header&, float, float, float) {
    return {-1, -1, -1};
}

double interpolate_density(const crystal_model&, const map_header&, const std::vector<map_section>&,
                           float, float, float) {
    return 0.0;
}

cartesian_box cartesian_bounds(const crystal_model&, const map_header&) {
    return {};
}

} // namespace peld
