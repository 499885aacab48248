#pragma once
// The report's 3D view (section "3D view", after the summary): the whole unit cell filled by
// symmetry as -cell fills it, drawn by 3Dmol.js (compiled in, see three_dmol.hpp) as isosurfaces
// at the mean + k sigma (blue, half transparent) and, for a difference map (DELF, NFDF), at the
// mean - k sigma (red); the atoms of the cell as the cube file lists them for -cube -cell, as
// small spheres in their elements' colours with their labels on hover or click; the cell's
// edges with a, b and c at the origin; a slider and a number field for k (0.5 to 10), and
// buttons to look down a, b and c. Everything is in the page; without JavaScript the page
// reads as without the view, with a <noscript> line in its place.
//
// The viewer gets at most MAX_VIEW_POINTS grid points: the cell's grid, closed by its first
// plane again at the far side of each edge, or, for a larger cell, the averages of blocks of
// `block` x `block` x `block` grid steps (periodic, so every block is whole), each at its
// block's centre. The values travel as base64 of little-endian unsigned 16-bit numbers, a
// linear scale from the lowest to the highest value, 65535 for a point the map does not reach
// (which is drawn as the mean: inside no surface).
#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace peld {

inline constexpr std::int64_t MAX_VIEW_POINTS = std::int64_t{1} << 18;
// The most atoms drawn; a note says how many more the cell holds.
inline constexpr std::size_t MAX_VIEW_ATOMS = 20000;
inline constexpr double DEFAULT_VIEW_LEVEL = 3;
inline constexpr double LOWEST_VIEW_LEVEL = 0.5, HIGHEST_VIEW_LEVEL = 10;
// The 16-bit value of a point that the map does not reach.
inline constexpr std::uint16_t VIEW_UNREACHED = 65535;

// The grid handed to the viewer, by grid direction (0 across, 1 down, 2 the sections).
struct view_grid {
    std::array<std::int32_t, 3> cell{};   // the cell's grid: nxyzi
    std::int32_t block = 1;               // grid steps averaged along each direction
    std::array<std::int32_t, 3> points{}; // ceil(cell / block) + 1
    // The average of block (i, j, k) (from grid index block * i ... along direction 0, and so
    // on) at values[i + points[0] * (j + points[1] * k)]; NaN where no point of it is reached.
    std::vector<float> values;
    std::int64_t outside = 0; // points of the cell that the map does not reach
};

// The smallest block for which the closed grid of blocks has at most MAX_VIEW_POINTS points.
std::int32_t view_block(const std::array<std::int32_t, 3>& cell);

// The viewer's grid of the map's whole cell. A map whose cell expand_cell refuses ends with its
// fatal_error, as does one whose sections hold fewer values than their points.
view_grid view_grid_of(const fourier_map& map, const space_group_setting& group);

// "3rd", "11th", "22nd".
std::string ordinal_text(std::int64_t n);

// Appends the section to `out`: <section id="view-3d"> ... </section>, with the script.
void append_view_3d(std::string& out, const fourier_map& map, const crystal_model& crystal,
                    const cell_matrices& matrices, const map_statistics& statistics,
                    double level = DEFAULT_VIEW_LEVEL);

// The section alone as an HTML5 page of its own, as a notebook shows it in a frame.
void write_view_3d_page(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                        const cell_matrices& matrices, double level = DEFAULT_VIEW_LEVEL);

} // namespace peld
