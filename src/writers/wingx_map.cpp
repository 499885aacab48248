#include "writers/wingx_map.hpp"

#include "little_endian.hpp"
#include "writers/text_output.hpp"

#include <algorithm>

namespace peld {

namespace {

constexpr std::size_t HEADER_BYTES = 76;
constexpr std::size_t LABEL_BYTES = 7;

void write_header(output_file& out, const crystal_model& model, const map_header& h) {
    unsigned char header[HEADER_BYTES];
    unsigned char* at = header;
    const auto integer = [&at](std::int32_t v) { encode_i32_le(v, at), at += 4; };
    const auto real = [&at](float v) { encode_f32_le(v, at), at += 4; };
    for (const std::int32_t count : h.nxyzt) integer(count);
    // The float division: a count of 0 gives infinity, as the format's own writer gives it.
    for (const std::int32_t divisions : h.nxyzi) real(1.0f / static_cast<float>(divisions));
    for (const float cell : {model.a, model.b, model.c, model.alpha, model.beta, model.gamma})
        real(cell);
    for (const std::int32_t origin : h.nxyzo) integer(origin);
    integer(h.msect);
    integer(1);
    real(h.rmin);
    real(h.rmax);
    out.write_bytes(header, HEADER_BYTES);
}

} // namespace

void write_wingx_map(const crystal_model& model, const map_header& header,
                     const std::vector<map_section>& sections, bool batch,
                     const std::string& expnam, console& con) {
    output_file out(output_file_name(batch, expnam, ".map", con), output_file::mode::binary);
    write_header(out, model, header);

    const std::int32_t across = header.nxyzt[0], down = header.nxyzt[1];
    if (across > 0 && down > 0) {
        const auto row_length = static_cast<std::size_t>(across);
        for (const map_section& section : sections) {
            const float* values = section.values.data();
            out.f32_le_transposed(values, static_cast<std::size_t>(down), row_length);
        }
    }

    out.i32_le(model.natoms);
    for (std::int32_t k = 0; k < model.natoms; ++k) {
        const auto atom = static_cast<std::size_t>(k);
        unsigned char entry[LABEL_BYTES + 1] = {};
        std::copy_n(model.label[atom].begin(), LABEL_BYTES, entry);
        out.write_bytes(entry, sizeof entry);
        out.f32_le(model.x[atom]);
        out.f32_le(model.y[atom]);
        out.f32_le(model.z[atom]);
    }
    out.finish();
}

} // namespace peld
