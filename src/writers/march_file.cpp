#include "writers/march_file.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/grid.hpp"
#include "writers/resampled_grid.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

void atom_number(output_stream& out, double value) {
    out.fixed(value, 15, 8);
    out.put('\n');
}

} // namespace

void write_march_file(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices) {
    const unit_cell& cell = crystal.cell;
    const auto [box, n] = lay_out_resampled_grid(cell, matrices, map);
    const density_sampler density(matrices, map.header, map.sections);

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
    const std::int64_t block_size = std::int64_t{n.nx} * n.ny;
    std::array<double, STRETCH> values{};
    float z = box.zmin;
    for (std::int32_t plane = 0; plane < n.nz; ++plane) {
        out.write("BLOCK \n");
        count_line(out, block_size);
        // With no point across or down a block holds no value: nothing to sample.
        if (n.nx <= 0 || n.ny <= 0) continue;
        float x = box.xmin;
        for (std::int32_t column = 0; column < n.nx; ++column) {
            const auto column_line = density.line_through<1>(x, 0.0f, z);
            float y = box.ymin;
            for (std::int64_t first = 0; first < n.ny; first += STRETCH) {
                const std::size_t count = stretch_length(first, n.ny);
                y = density.along(column_line, y, box.ystep, count, values.data());
                out.fields(count, VALUE_LINE_ROOM, [&values](char* at, std::size_t i) {
                    const double value = values[i];
                    if (std::bit_cast<std::uint64_t>(value) == 0) { // +0.0
                        std::memcpy(at, ZERO_VALUE_LINE.data(), ZERO_VALUE_LINE.size());
                        return at + ZERO_VALUE_LINE.size();
                    }
                    at = put_fixed_of<8>(at, value, 15);
                    *at = '\n';
                    return at + 1;
                });
            }
            x = x + box.xstep;
        }
        z = z + box.zstep;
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
