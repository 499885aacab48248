#include "writers/ascii_dump.hpp"

#include "writers/output/piece_writers.hpp"

#include <algorithm>
#include <mutex>

namespace peld {

namespace {

// The values of one piece of the text that a worker thread formats.
constexpr std::size_t PIECE_VALUES = 32768;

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

// Rows first to first + count - 1 of section k (`rows` holds them), each row's values as
// `put(at, value)` writes them, each followed by a blank, and the row's line end; the section's
// line before its first row.
template <typename put_value>
void write_rows(output_stream& out, const float* rows, std::size_t k, std::size_t first,
                std::size_t count, std::size_t across, std::size_t most, put_value put) {
    if (first == 0) {
        out.write("\nSection ");
        out.integer(static_cast<std::int64_t>(k), 0);
        out.put('\n');
    }
    const float* row = rows;
    for (std::size_t j = 0; j < count; ++j, row += across) {
        out.fields(across, most, [row, put](char* to, std::size_t i) {
            to = put(to, row[i]);
            *to = ' ';
            return to + 1;
        });
        out.put('\n');
    }
}

// Every section: its line, then each row's values.
template <typename put_value>
void write_sections(output_stream& out, const fourier_map& map, int width, put_value put) {
    const auto across = static_cast<std::size_t>(std::max(map.header.nxyzt[0], 0));
    const auto down = static_cast<std::size_t>(std::max(map.header.nxyzt[1], 0));
    const auto sections = static_cast<std::size_t>(std::max(map.header.nxyzt[2], 0));
    const std::size_t most = static_cast<std::size_t>(width) + FIELD_ROOM + 1;
    // Pieces of whole rows, some PIECE_VALUES values each, for the worker threads; a map of
    // fewer than two such pieces, or with rows longer than one, is written here alone.
    const std::size_t rows_per_piece = across == 0 ? 0 : PIECE_VALUES / across;
    const std::size_t threads = writer_threads();
    if (threads > 1 && rows_per_piece > 0 && down > 0 &&
        sections * down * across >= 2 * PIECE_VALUES) {
        // The workers read a streamed map's rows themselves, one at a time, so that the
        // caller's thread only writes: its reads came before every write of a piece.
        std::mutex reading;
        piece_writers pieces(out, threads);
        for (std::size_t k = 0; k < sections; ++k) {
            const float* section = map.stream ? nullptr : map.sections[k].values.data();
            for (std::size_t first = 0; first < down; first += rows_per_piece) {
                const std::size_t count = std::min(rows_per_piece, down - first);
                if (map.stream) {
                    // The rows are read straight into the piece's own memory, which is its
                    // worker's alone while the piece is made.
                    const std::span<float> rows = pieces.next_values(count * across);
                    pieces.add([=, &map, &reading](output_stream& text, std::span<const float>) {
                        {
                            const std::lock_guard lock(reading);
                            map.stream->read_values(k, first * across, rows);
                        }
                        write_rows(text, rows.data(), k, first, count, across, most, put);
                    });
                } else {
                    const float* rows = section + first * across;
                    pieces.add([=](output_stream& text, std::span<const float>) {
                        write_rows(text, rows, k, first, count, across, most, put);
                    });
                }
            }
        }
        pieces.finish();
        return;
    }
    // Whole sections: measured, 15-20 % faster here than the same loop over the stream's
    // pieces, which end inside rows.
    std::size_t k = 0;
    for_each_section(map, [&](std::span<const float> values) {
        write_rows(out, values.data(), k++, 0, down, across, most, put);
    });
}

// "%*.*f" of the value times the scale, width P + 6, with the precision fixed at compile time.
template <int P>
void write_sections_of(output_stream& out, const fourier_map& map, double scale) {
    write_sections(out, map, P + 6, [scale](char* at, float value) {
        return put_fixed_of<P>(at, static_cast<double>(value) * scale, P + 6);
    });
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

    const double scale = options.scale;
    // clang-format off
    switch (options.precision) {
    case 0: write_sections_of<0>(out, map, scale); break;
    case 1: write_sections_of<1>(out, map, scale); break;
    case 2: write_sections_of<2>(out, map, scale); break;
    case 3: write_sections_of<3>(out, map, scale); break;
    case 4: write_sections_of<4>(out, map, scale); break;
    case 5: write_sections_of<5>(out, map, scale); break;
    case 6: write_sections_of<6>(out, map, scale); break;
    // clang-format on
    default: { // not from the program, which keeps 0 to 6; printf's field all the same
        const int precision = options.precision, width = precision + 6;
        write_sections(out, map, width, [=](char* at, float value) {
            return put_fixed(at, static_cast<double>(value) * scale, width, precision);
        });
    }
    }
    out.finish();
}

} // namespace peld
