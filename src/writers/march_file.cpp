#include "writers/march_file.hpp"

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

namespace peld {

namespace {

// "%15.8f" of +0.0, which every sample point outside the map gets.
constexpr std::string_view ZERO_VALUE_LINE = "     0.00000000\n";

// The most that one value's line takes in the output buffer while it is formatted.
constexpr std::size_t VALUE_LINE_ROOM = 15 + FIELD_ROOM + 1;

void header_number(output_stream& out, double value) {
    out.fixed(value, 15, 8);
    out.write(" \n");
}

void count_line(output_stream& out, std::int64_t value) {
    out.integer(value, 8);
    out.write(" \n");
}

// Same field as a header number, but with no space before the line end.
void atom_number(output_stream& out, double value) {
    out.fixed(value, 15, 8);
    out.put('\n');
}

// The points of one piece of the text that a worker thread formats, in whole columns.
constexpr std::int64_t PIECE_POINTS = 16384;

// The lines that begin the block of a plane.
void block_lines(output_stream& out, const grid_counts& n) {
    out.write("BLOCK \n");
    count_line(out, std::int64_t{n.nx} * n.ny);
}

// A column of the grid: its place across its plane, and its x and z as the running sums have
// them.
struct column_place {
    std::int32_t column;
    float x, z;
};

column_place next_column(column_place at, const cartesian_box& box, const grid_counts& n) {
    at.x = at.x + box.xstep;
    if (++at.column == n.nx) {
        at.column = 0;
        at.x = box.xmin;
        at.z = at.z + box.zstep;
    }
    return at;
}

// `count` columns from `at` on, a stretch at a time, each plane's block lines before its first;
// with a window, the sections of each plane are held from it while its columns are sampled.
void write_columns(output_stream& out, const density_sampler& density, section_window* window,
                   const cartesian_box& box, const grid_counts& n, column_place at,
                   std::int64_t count) {
    std::array<double, STRETCH> values{};
    std::optional<section_window::hold> held;
    if (window) held.emplace(*window);
    for (std::int64_t k = 0; k < count; ++k, at = next_column(at, box, n)) {
        if (at.column == 0) block_lines(out, n);
        if (held && (k == 0 || at.column == 0)) held->keep_plane(density.plane_sections(at.z));
        const auto column_line =
            density.line_through<1>(at.x, 0.0f, at.z, window ? window->table() : nullptr);
        float y = box.ymin;
        for (std::int64_t first = 0; first < n.ny; first += STRETCH) {
            const std::size_t stretch_count = stretch_length(first, n.ny);
            y = density.along(column_line, y, box.ystep, stretch_count, values.data());
            out.fields(stretch_count, VALUE_LINE_ROOM, [&values](char* to, std::size_t i) {
                const double value = values[i];
                if (std::bit_cast<std::uint64_t>(value) == 0) { // +0.0
                    std::memcpy(to, ZERO_VALUE_LINE.data(), ZERO_VALUE_LINE.size());
                    return to + ZERO_VALUE_LINE.size();
                }
                to = put_fixed_of<8>(to, value, 15);
                *to = '\n';
                return to + 1;
            });
        }
    }
}

} // namespace

void write_march_file(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices) {
    const unit_cell& cell = crystal.cell;
    const auto [box, n] = lay_out_resampled_grid(cell, matrices, map);
    const density_sampler density = sampler_of(matrices, map);
    if (!density.samples_by_plane() && map.stream) {
        write_march_file(out, held_map(map), crystal, matrices);
        return;
    }
    std::optional<section_window> window = window_of(map);
    section_window* const sections = window ? &*window : nullptr;

    out.write("INFO  DOWN, ACROSS AND SECTION \n");
    out.write("TRAN \n");
    // The matrix to Cartesian coordinates, then its translation, which is 0.
    for (const float element : matrices.to_cartesian) header_number(out, element);
    for (int translation = 0; translation < 3; ++translation) header_number(out, 0.0f);
    out.write("CELL \n");
    for (const float edge : {cell.a, cell.b, cell.c}) header_number(out, edge);
    for (const float angle : {cell.alpha, cell.beta, cell.gamma})
        header_number(out, angle * RADIANS_PER_DEGREE);
    out.write("L14 \n");
    for (const float value : {box.xmin, box.xstep, box.xmax, 1.0f, box.ymin, box.ystep, box.ymax,
                              1.0f, box.zmin, box.zstep, box.zmax, 1.0f})
        header_number(out, value);
    out.write("SIZE \n");
    for (const std::int32_t count : {n.nx, n.ny, n.nz}) count_line(out, count);

    // One block per z plane, y fastest. The coordinates are running sums in single precision.
    // With no point across or down a block holds no value: nothing to sample.
    const std::int64_t columns = n.nx > 0 && n.ny > 0 ? std::int64_t{n.nz} * n.nx : 0;
    const std::int64_t columns_per_piece = n.ny > 0 ? PIECE_POINTS / n.ny : 0;
    const column_place first{0, box.xmin, box.zmin};
    if (columns == 0) {
        for (std::int32_t plane = 0; plane < n.nz; ++plane) block_lines(out, n);
    } else if (!write_in_pieces(
                   out, columns, columns_per_piece, first,
                   [&b = box, &c = n](const column_place& at) { return next_column(at, b, c); },
                   [&density, sections, &b = box,
                    &c = n](output_stream& text, const column_place& at, std::int64_t count) {
                       write_columns(text, density, sections, b, c, at, count);
                   },
                   PIECES_WAITING)) {
        write_columns(out, density, sections, box, n, first, columns);
    }

    out.write("LIST5 \n");
    count_line(out, crystal.natoms);
    count_line(out, 14);
    for (const atom_record& atom : crystal.atoms) {
        out.write(c_text(atom.element));
        out.write(" \n");
        for (const float value : {1.0f, atom.occupancy, 0.0f, atom.x, atom.y, atom.z})
            atom_number(out, value);
        for (int zero = 0; zero < 7; ++zero) atom_number(out, 0.0);
    }
    out.finish();
}

} // namespace peld
