#include "writers/wingx_map.hpp"

#include "model/little_endian.hpp"

#include <algorithm>
#include <span>

namespace peld {

namespace {

constexpr std::size_t HEADER_BYTES = 76;
constexpr std::size_t LABEL_BYTES = 7;

void write_header(output_stream& out, const unit_cell& cell, const map_header& h) {
    unsigned char header[HEADER_BYTES];
    unsigned char* at = header;
    const auto integer = [&at](std::int32_t v) { encode_i32_le(v, at), at += 4; };
    const auto real = [&at](float v) { encode_f32_le(v, at), at += 4; };
    for (const std::int32_t count : h.nxyzt) integer(count);
    // The float division: a count of 0 gives infinity, as the format's own writer gives it.
    for (const std::int32_t divisions : h.nxyzi) real(1.0f / static_cast<float>(divisions));
    for (const float value : {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma})
        real(value);
    for (const std::int32_t origin : h.nxyzo) integer(origin);
    integer(h.msect);
    integer(1);
    real(h.rmin);
    real(h.rmax);
    out.write_bytes(header, HEADER_BYTES);
}

} // namespace

void write_wingx_map(output_stream& out, const fourier_map& map, const crystal_model& crystal) {
    const map_header& header = map.header;
    write_header(out, crystal.cell, header);

    const std::int32_t across = header.nxyzt[0], down = header.nxyzt[1];
    if (across > 0 && down > 0) {
        const auto row_length = static_cast<std::size_t>(across);
        const auto rows = static_cast<std::size_t>(down);
        const std::size_t sections = map.stream
                                         ? static_cast<std::size_t>(std::max(header.nxyzt[2], 0))
                                         : map.sections.size();
        static_assert(output_stream::BAND_VALUES <= section_stream::PIECE_VALUES);
        for (std::size_t k = 0; k < sections; ++k) {
            // Read from the file, a section that fits the output's buffer comes a band of rows
            // at a time, each turned into its place as it is read; otherwise it comes whole.
            const bool by_bands =
                map.stream &&
                out.f32_le_transposed_by_bands(
                    rows, row_length, [&](std::size_t first, std::size_t count) {
                        return map.stream->piece(k, first * row_length, count * row_length);
                    });
            if (by_bands) continue;
            const std::span<const float> values =
                map.stream ? map.stream->section(k)
                           : std::span<const float>(map.sections[k].values.data(),
                                                    map.sections[k].values.size());
            out.f32_le_transposed(values.data(), rows, row_length);
        }
    }

    out.i32_le(crystal.natoms);
    for (const atom_record& atom : crystal.atoms) {
        // The label's bytes as they stand, then a zero byte.
        unsigned char entry[LABEL_BYTES + 1] = {};
        std::copy_n(atom.label.begin(), std::min(LABEL_BYTES, atom.label.size()), entry);
        out.write_bytes(entry, sizeof entry);
        out.f32_le(atom.x);
        out.f32_le(atom.y);
        out.f32_le(atom.z);
    }
    out.finish();
}

} // namespace peld
