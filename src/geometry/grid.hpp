#pragma once
// The map's grid laid along the cell axes: grid indices to fractional coordinates and back,
// trilinear interpolation of the density at a Cartesian point, and the Cartesian box of the map.
// `msect` says which cell axis each grid direction (across, down, section) follows.
#include "input/crystal_model.hpp"
#include "input/fourier_map.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace peld {

struct cartesian_box {
    float xmin = 0, xstep = 0, xmax = 0;
    float ymin = 0, ystep = 0, ymax = 0;
    float zmin = 0, zstep = 0, zmax = 0;
};

// Fractional coordinates (fx, fy, fz) of grid point (i, j, k); any indices are accepted.
std::array<float, 3> grid_to_fractional(const map_header& header, std::int32_t i, std::int32_t j,
                                        std::int32_t k);

// The lower corner (i, j, k) of the grid cell holding the point, or -1 three times when that cell
// is not wholly inside the map. No tolerance: a point on a grid plane belongs to the cell above.
// A coordinate that is not finite, or a direction with an nxyzi of 0, counts as outside.
std::array<std::int32_t, 3> locate_grid_cell(const map_header& header, float fx, float fy,
                                             float fz);

// The density at a Cartesian point by trilinear interpolation; exactly 0 outside the map.
// Needs the cell matrices.
double interpolate_density(const crystal_model& model, const map_header& header,
                           const std::vector<map_section>& sections, float x, float y, float z);

// The Cartesian box around the map's eight corners and the sampling steps. Needs the matrices.
cartesian_box cartesian_bounds(const crystal_model& model, const map_header& header);

} // namespace peld
