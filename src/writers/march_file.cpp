#include "writers/march_file.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/grid.hpp"
#include "writers/resampled_grid.hpp"
#include "writers/text_output.hpp"

#include <array>
#include <bit>
#include <cstdint>

namespace peld {

namespace {

// "%15.8f" of +0.0, which every sample point outside the map gets.
constexpr std::string_view ZERO_VALUE_LINE = "     0.00000000\n";

void header_number(output_file& out, double value) {
    out.fixed(value, 15, 8);
    out.write(" \n");
}

void count_line(output_file& out, std::int64_t value) {
    out.integer(value, 8);
    out.write(" \n");
}

void atom_number(output_file& out, double value) {
    out.fixed(value, 15, 8);
    out.put('\n');
}

} // namespace

void write_march_file(crystal_model& model, const map_header& header,
                      const std::vector<map_section>& sections, bool batch,
                      const std::string& expnam, console& con) {
    output_file out(output_file_name(batch, expnam, ".fou", con), output_file::mode::text);
    const auto [box, n] = lay_out_resampled_grid(model, header);
    const density_sampler density(model, header, sections);

    out.write("INFO  DOWN, ACROSS AND SECTION \n");
    out.write("TRAN \n");
    for (const float element : model.to_cartesian) header_number(out, element);
    out.write("CELL \n");
    for (const float edge : {model.a, model.b, model.c}) header_number(out, edge);
    for (const float angle : {model.alpha, model.beta, model.gamma})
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
        float x = box.xmin;
        for (std::int32_t column = 0; column < n.nx; ++column) {
            const auto column_line = density.line_through<1>(x, 0.0f, z);
            float y = box.ymin;
            for (std::int64_t first = 0; first < n.ny; first += STRETCH) {
                const std::size_t count = stretch_length(first, n.ny);
                y = density.along(column_line, y, box.ystep, count, values.data());
                for (std::size_t i = 0; i < count; ++i) {
                    const double value = values[i];
                    if (std::bit_cast<std::uint64_t>(value) == 0) { // +0.0
                        out.write(ZERO_VALUE_LINE);
                    } else {
                        out.fixed(value, 15, 8);
                        out.put('\n');
                    }
                }
            }
            x = x + box.xstep;
        }
        z = z + box.zstep;
    }

    out.write("LIST5 \n");
    count_line(out, model.natoms);
    count_line(out, 14);
    for (std::int32_t k = 0; k < model.natoms; ++k) {
        const auto atom = static_cast<std::size_t>(k);
        out.write(field_text(model.element[atom]));
        out.write(" \n");
        for (const float value :
             {1.0f, model.occupancy[atom], 0.0f, model.x[atom], model.y[atom], model.z[atom]})
            atom_number(out, value);
        for (int zero = 0; zero < 7; ++zero) atom_number(out, 0.0);
    }
    out.finish();
}

} // namespace peld
