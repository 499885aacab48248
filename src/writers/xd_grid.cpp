#include "writers/xd_grid.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/grid.hpp"
#include "writers/output/piece_writers.hpp"
#include "writers/resampled_grid.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace peld {

namespace {

// "%13.4E" of +0.0, which every sample point outside the map gets.
constexpr std::string_view ZERO_VALUE = "   0.0000E+00";

constexpr std::size_t VALUES_PER_LINE = 6;

// The most that a line takes in the output buffer while it is formatted: "%13.4E" never takes
// more than 13 characters, and the last field's general conversion wants FIELD_ROOM past its
// start.
constexpr std::size_t LINE_ROOM = 1 + VALUES_PER_LINE * 13 + FIELD_ROOM;
static_assert(STRETCH % VALUES_PER_LINE == 0);

// The points of one piece of the text that a worker thread formats, in whole rows.
constexpr std::int64_t PIECE_POINTS = 16384;

// A row of the grid: its plane and row, and its y and z as the running sums have them.
struct row_place {
    std::int32_t plane, row;
    float y, z;
};

row_place next_row(row_place at, const cartesian_box& box, const grid_counts& n) {
    at.y = at.y + box.ystep;
    if (++at.row == n.ny) {
        at.row = 0;
        at.y = box.ymin;
        at.z = at.z + box.zstep;
        ++at.plane;
    }
    return at;
}

// `count` rows from `at` on, a stretch at a time; with a window, the sections of each plane are
// held from it while its rows are sampled.
void write_rows(output_stream& out, const density_sampler& density, section_window* window,
                const cartesian_box& box, const grid_counts& n, row_place at, std::int64_t count) {
    std::array<double, STRETCH> values{};
    std::optional<section_window::hold> held;
    if (window) held.emplace(*window);
    for (std::int64_t r = 0; r < count; ++r, at = next_row(at, box, n)) {
        if (held && (r == 0 || at.row == 0)) held->keep_plane(density.plane_sections(at.z));
        const auto row_line =
            density.line_through<0>(0.0f, at.y, at.z, window ? window->table() : nullptr);
        float x = box.xmin;
        for (std::int64_t first = 0; first < n.nx; first += STRETCH) {
            const std::size_t stretch_count = stretch_length(first, n.nx);
            x = density.along(row_line, x, box.xstep, stretch_count, values.data());
            // STRETCH is a multiple of six: a stretch starts a line. A line at a time, its line
            // end first.
            const double* const stretch = values.data();
            out.fields((stretch_count + VALUES_PER_LINE - 1) / VALUES_PER_LINE, LINE_ROOM,
                       [stretch, stretch_count](char* at_byte, std::size_t line) {
                           *at_byte++ = '\n';
                           const std::size_t begin = line * VALUES_PER_LINE;
                           const std::size_t end = begin + VALUES_PER_LINE < stretch_count
                                                       ? begin + VALUES_PER_LINE
                                                       : stretch_count;
                           for (std::size_t i = begin; i < end; ++i) {
                               const double value = stretch[i];
                               if (std::bit_cast<std::uint64_t>(value) == 0) { // +0.0
                                   std::memcpy(at_byte, ZERO_VALUE.data(), ZERO_VALUE.size());
                                   at_byte += ZERO_VALUE.size();
                               } else {
                                   at_byte = put_scientific_of<4>(at_byte, value, 13);
                               }
                           }
                           return at_byte;
                       });
        }
    }
}

} // namespace

void write_xd_grid(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                   const cell_matrices& matrices) {
    const auto [box, n] = lay_out_resampled_grid(crystal.cell, matrices, map);
    const density_sampler density = sampler_of(matrices, map);
    if (!density.samples_by_plane() && map.stream) {
        write_xd_grid(out, held_map(map), crystal, matrices);
        return;
    }
    std::optional<section_window> window = window_of(map);
    section_window* const sections = window ? &*window : nullptr;

    out.write("3DGRDFIL  0\n");
    out.write("         ESP\n\n");
    out.write("! Gridpoints, Origin, Physical Dimensions\n");
    for (const std::int32_t count : {n.nx, n.ny, n.nz}) out.integer(count, 15);
    out.put('\n');
    for (const float origin : {box.xmin, box.ymin, box.zmin}) out.scientific(origin, 15, 5);
    out.put('\n');
    // The extents are the whole box, not the span of the sampled points.
    for (const auto& [min, max] : {std::pair{box.xmin, box.xmax}, std::pair{box.ymin, box.ymax},
                                   std::pair{box.zmin, box.zmax}}) {
        out.fixed(static_cast<double>(max) - static_cast<double>(min), 11, 4);
        out.write("    ");
    }
    out.put('\n');

    out.write("! Objects\n");
    out.integer(crystal.natoms, 10);
    out.put('\n');
    for (const atom_record& atom : crystal.atoms) {
        const auto p = apply_matrix(matrices.to_cartesian, atom.x, atom.y, atom.z);
        // The label's own trailing blanks are the only separator before the first coordinate.
        out.write(c_text(atom.label));
        out.fixed(p[0], 8, 5);
        out.write("  ");
        out.fixed(p[1], 8, 5);
        out.write("  ");
        out.fixed(p[2], 8, 5);
        out.write(" ATOM\n");
    }
    out.write("! Connections\n");
    out.integer(0, 10);
    out.put('\n');
    out.write("! Values");

    // x fastest, then y, then z; every row starts on a new line and a line holds at most six
    // values. The coordinates are running sums in single precision.
    // Once any count is 0 or less the grid holds no value, however large the others are.
    const std::int32_t planes = n.nx > 0 && n.ny > 0 ? n.nz : 0;
    const std::int64_t rows = std::int64_t{planes} * n.ny;
    const std::int64_t rows_per_piece = n.nx > 0 ? PIECE_POINTS / n.nx : 0;
    const row_place first{0, 0, box.ymin, box.zmin};
    if (!write_in_pieces(
            out, rows, rows_per_piece, first,
            [&b = box, &c = n](const row_place& at) { return next_row(at, b, c); },
            [&density, sections, &b = box, &c = n](output_stream& text, const row_place& at,
                                                   std::int64_t count) {
                write_rows(text, density, sections, b, c, at, count);
            },
            PIECES_WAITING))
        write_rows(out, density, sections, box, n, first, rows);
    out.finish();
}

} // namespace peld
