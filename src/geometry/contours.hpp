#pragma once
// Contour lines of one section of a map by marching squares, joined into polylines.
//
// The section is a grid of `across` x `down` values, row after row: the value at across index i
// and down index j is values[i + j * across]. Points are given in grid coordinates (i, j), so a
// caller places them in any geometry it likes. A grid point counts as inside a level when its
// value is greater than the level; every line separates inside points from the others, crossing
// each grid edge between them at the linear interpolation of the two values. A cell with two
// opposite inside corners (a saddle) is resolved by the mean of its four corners: above the level,
// the inside corners are joined through the cell; otherwise they are cut apart.
#include <cstddef>
#include <span>
#include <vector>

namespace peld {

struct grid_point {
    double i = 0; // across
    double j = 0; // down
};

// One contour line. A closed line ends at the point it starts from (points.front() ==
// points.back()); an open one runs from one edge of the grid to another. Higher values lie on the
// left of the direction of travel, taking i and j as the first and second axes of a right-handed
// frame: a closed line around a maximum runs counter-clockwise, one around a minimum clockwise.
struct contour_line {
    std::vector<grid_point> points;
    bool closed = false;
};

struct section_values {
    std::span<const float> values; // at least across * down values
    std::size_t across = 0;
    std::size_t down = 0;
};

// How far (in grid steps) a point may lie from the straight line through its neighbours and still
// be dropped as collinear. Far below what any drawing of a section can show, and well above the
// rounding of values held as float.
inline constexpr double COLLINEAR_TOLERANCE = 1e-3;

// Every contour line of the section at `level`: open lines first, in the order of their first
// grid edge, then closed lines. Lines are simplified by drop_collinear_points. Values that are not
// numbers count as outside every level, and no point of a line is ever NaN or infinite; a line
// that would shrink to one point (a level exactly at a corner value) is left out. A section with
// fewer than two values in a direction has no cell and so no line; `values` shorter than across *
// down is a caller's error (std::invalid_argument).
std::vector<contour_line> contour_lines(const section_values& section, double level,
                                        double tolerance = COLLINEAR_TOLERANCE);

// The lines of one level of a set spaced evenly about a mean: level = mean + multiple * spacing.
struct contour_level {
    int multiple = 0;
    double level = 0;
    std::vector<contour_line> lines;
};

// The most levels on either side of the mean that contour_levels draws.
inline constexpr int MAX_LEVELS_EACH_SIDE = 100;

// The levels mean + k * spacing, k = ... -2, -1, 1, 2 ... (the mean itself left out) that have a
// line in the section (those from its lowest value up to below its highest), lowest first; at
// most `limit` on each side, those nearest the mean. Values that are not finite play no part in
// the range. A spacing that is not a positive finite number gives no level.
std::vector<contour_level> contour_levels(const section_values& section, double mean,
                                          double spacing, int limit = MAX_LEVELS_EACH_SIDE,
                                          double tolerance = COLLINEAR_TOLERANCE);

// The levels of contour_levels with at most `most` on either side of the mean, for a drawing that
// must stay readable at a heavy atom: a side whose multiples in the section would number more
// keeps only the multiples of `every`, the smallest whole number that leaves `most` or fewer (so
// the levels drawn are mean + m * every * spacing). The multiples are counted from the section's
// range alone, before any line is traced, up to `limit` on each side.
struct thinned_levels {
    std::vector<contour_level> levels;
    int every_above = 1, every_below = 1;
};

thinned_levels contour_levels_at_most(const section_values& section, double mean, double spacing,
                                      int most, int limit = 1000000,
                                      double tolerance = COLLINEAR_TOLERANCE);

// Drops every point that lies within `tolerance` of the straight segment between the points kept
// on either side of it, so that a straight run keeps only its two ends; every dropped point stays
// within `tolerance` of the line that replaces it. A closed line may lose its first point too
// (and is closed again on its new first point). A negative tolerance keeps every point.
void drop_collinear_points(contour_line& line, double tolerance = COLLINEAR_TOLERANCE);

} // namespace peld
