#include "writers/ascii_dump.hpp"

namespace peld {

namespace {

// The section line, then across and down, each a cell edge over an nxyzi count.
void write_direction_lines(output_stream& out, const unit_cell& cell, const map_header& h) {
    const double edges[3] = {cell.a, cell.b, cell.c};
    const auto& axes = h.axes.of_direction;
    auto step = [&](std::size_t d) { return edges[axes[d]] / static_cast<double>(h.nxyzi[d]); };
    out.write("Sections increase up ");
    out.put("xyz"[axes[2]]);
    out.write(" in steps of ");
    out.fixed(step(2), 0, 6);
    out.write(" Angstroms.\n");
    out.put("xyz"[axes[0]]);
    out.write(" increasing left to right in ");
    out.fixed(step(0), 0, 6);
    out.write(" Angstrom steps.\n");
    out.put("xyz"[axes[1]]);
    out.write(" increasing top to bottom in ");
    out.fixed(step(1), 0, 6);
    out.write(" Angstrom steps.\n");
}

} // namespace

void write_ascii_dump(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const ascii_options& options) {
    const map_header& header = map.header;
    const unit_cell& cell = crystal.cell;
    out.write("Unit cell:");
    for (const float value : {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma}) {
        out.put(' ');
        out.fixed(value, 0, 6);
    }
    out.write("\nNumber of atoms: ");
    out.integer(crystal.natoms, 0);
    out.put('\n');
    for (const atom_record& atom : crystal.atoms) {
        out.write(c_text(atom.label));
        for (const float value : {atom.x, atom.y, atom.z, atom.occupancy}) {
            out.put(' ');
            out.fixed(value, 0, 6);
        }
        out.put('\n');
    }
    out.write("Number of sections: ");
    out.integer(header.nxyzt[2], 0);
    out.write("\nEach section: ");
    out.integer(header.nxyzt[0], 0);
    out.write(" grid points across by ");
    out.integer(header.nxyzt[1], 0);
    out.write(" grid points down.\n");
    write_direction_lines(out, cell, header);

    const std::int32_t precision = options.precision;
    const double scale = options.scale;
    const int width = precision + 6;
    const std::int32_t across = header.nxyzt[0], down = header.nxyzt[1];
    std::int64_t s = 0;
    for_each_section(map, [&](std::span<const float> values) {
        out.write("\nSection ");
        out.integer(s++, 0);
        out.put('\n');
        const float* value = values.data();
        for (std::int32_t row = 0; row < down; ++row) {
            for (std::int32_t column = 0; column < across; ++column) {
                out.fixed(static_cast<double>(*value++) * scale, width, precision);
                out.put(' ');
            }
            out.put('\n');
        }
    });
    out.finish();
}

} // namespace peld
