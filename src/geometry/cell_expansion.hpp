#pragma once
// The whole unit cell from a map that covers part of it: one full period of the map's grid,
// nxyzi[d] points along each grid direction d from grid index 0, in the map's own axis order.
// Each point takes the map's own value where the map holds that point; otherwise the value of the
// first symmetry image of the point (operation by operation in the setting's order, then lattice
// translation by lattice translation) that lands on a point of the map. Points that no image
// reaches are 0.
//
// The images are worked out on the grid in whole numbers: an operation maps the grid onto itself
// exactly or not at all, and a grid that some operation does not map onto itself is refused.
#include "geometry/map_grid.hpp"
#include "geometry/space_group.hpp"
#include "model/fourier_map.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace peld {

struct expanded_cell {
    std::array<std::int32_t, 3> size{}; // nxyzi
    // The value at grid index (i, j, k) of the period is values[i + size[0] * (j + size[1] * k)].
    std::vector<float> values;
    std::int64_t outside = 0; // points that no image reaches; they hold the `unreached` value
};

// More points than a 32-bit count holds are refused, as for the resampled grids.
inline constexpr std::int64_t MAX_CELL_POINTS = 2147483647;
// So is a period of more than this many times the points that the operations can reach from the
// map (its points times the operations): the memory of the period follows from what the file
// holds, not from its header alone. A map of an asymmetric unit fills its cell; one of a
// sixty-fourth of what it could reach leaves the rest of the cell at 0.
inline constexpr std::int64_t CELL_FILL_FACTOR = 64;

// Expands the map whose section k holds the value at across i, down j in
// grid.sections[k][i + j * points[0]] (each section given of at least points[0] * points[1]
// values; of more sections than are given, those given). A map without a section or a row holds no
// point, whatever the counts of its header: its period, if it is allowed at all, is all
// `unreached`. The memory taken is the period's, 5 bytes a point, and nothing per point of the map.
// A grid that some operation does not map onto itself, or whose divisions are not all positive,
// ends the run with "Grid A x B x C does not fit space group <symbol>.\n" on stderr (the
// divisions along a, b and c); a period of more than MAX_CELL_POINTS points, of more than
// CELL_FILL_FACTOR times the map's points times the operations, or one that cannot be allocated,
// with "Error: cell grid is too large.\n".
// Points that no image reaches hold `unreached`: 0 for -cell, NaN for a caller that tells them
// apart (with P 1 the map's own points placed in the period and nothing else).
expanded_cell expand_cell(const map_grid& grid, const space_group_setting& group,
                          float unreached = 0.0f);

// The same for a map as the map reader returns it.
expanded_cell expand_cell(const map_header& header, const std::vector<map_section>& sections,
                          const space_group_setting& group, float unreached = 0.0f);

// "<outside> of <total> points of the cell are outside the map; they are 0.\n"
std::string cell_points_outside(std::int64_t outside, std::int64_t total);

} // namespace peld
