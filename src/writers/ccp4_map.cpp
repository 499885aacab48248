#include "writers/ccp4_map.hpp"

#include "geometry/cell_expansion.hpp"
#include "geometry/space_group.hpp"
#include "geometry/value_statistics.hpp"
#include "model/little_endian.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace peld {

namespace {

// Byte offsets of the header words used here (word n of the format's 1-based numbering sits at
// 4 (n - 1)).
constexpr std::size_t HEADER_BYTES = 1024;
constexpr std::size_t NC = 0;       // NC, NR, NS: columns, rows, sections
constexpr std::size_t MODE = 12;    // 2: 32-bit reals
constexpr std::size_t NCSTART = 16; // NCSTART, NRSTART, NSSTART
constexpr std::size_t NX = 28;      // NX, NY, NZ: grid intervals along the cell edges
constexpr std::size_t CELL = 40;    // a, b, c, alpha, beta, gamma
constexpr std::size_t MAPC = 64;    // MAPC, MAPR, MAPS: cell axis (1 x, 2 y, 3 z) of each
constexpr std::size_t DMIN = 76;    // DMIN, DMAX, DMEAN
constexpr std::size_t ISPG = 88;
constexpr std::size_t NSYMBT = 92;  // bytes of extended header
constexpr std::size_t EXTTYP = 104; // what the extended header holds
constexpr std::size_t NVERSION = 108;
constexpr std::size_t MAP_STAMP = 208;
constexpr std::size_t MACHST = 212;
constexpr std::size_t RMS = 216;
constexpr std::size_t NLABL = 220;
constexpr std::size_t LABELS = 224; // ten labels of 80 characters
constexpr std::size_t LABEL_SIZE = 80;
constexpr std::size_t SYMMETRY_RECORD_SIZE = 80; // one operation, as CCP4 writes it

constexpr std::int32_t MODE_REAL32 = 2;
constexpr std::int32_t FORMAT_VERSION = 20140; // MRC 2014, first revision
// The stamp of a file whose reals and integers are little-endian.
constexpr std::array<unsigned char, 4> LITTLE_ENDIAN_STAMP = {0x44, 0x41, 0x00, 0x00};

struct density_statistics {
    float min, max, mean, rms;
};

// The header's statistics of the values that `each_run` visits, once `sums` has taken them all:
// exact and rounded once, or, for values with an infinity or a NaN, from running sums in double
// over two more passes. With no values at all the MRC 2014 markers for "not determined" are
// used: DMAX below DMIN, DMEAN below both, RMS negative.
template <typename runs>
density_statistics statistics_of(const exact_value_sums& sums, const runs& each_run) {
    if (sums.count() == 0) return {0.0f, -1.0f, -2.0f, -1.0f};
    if (sums.finite()) {
        const value_statistics<float> s = sums.rounded_to_float();
        return {s.minimum, s.maximum, s.mean, s.rms};
    }
    ordered_value_sums ordered;
    each_run([&ordered](std::span<const float> run) { ordered.add_values(run); });
    const double mean = ordered.mean();
    each_run([&ordered, mean](std::span<const float> run) { ordered.add_squares(run, mean); });
    const value_statistics<double> s = ordered.statistics();
    return {static_cast<float>(s.minimum), static_cast<float>(s.maximum),
            static_cast<float>(s.mean), static_cast<float>(s.rms)};
}

// One label: the program, the GSAS map type and the map's title ("peld FCLC: title"), which fits
// in 80 characters. Blanks after its end, any byte that is not printable ASCII as a blank.
void put_label(unsigned char* to, const map_header& h) {
    std::string text = "peld ";
    text += h.maptyp;
    text += ": ";
    std::string_view title = h.title;
    while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
    text += title;
    text.resize(LABEL_SIZE, ' ');
    for (std::size_t i = 0; i < LABEL_SIZE; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        to[i] = c >= 0x20 && c < 0x7F ? c : ' ';
    }
}

std::array<unsigned char, HEADER_BYTES> build_header(const unit_cell& cell, const map_header& h,
                                                     const density_statistics& stats,
                                                     const space_group_setting& symmetry) {
    std::array<unsigned char, HEADER_BYTES> bytes{};
    unsigned char* const b = bytes.data();
    for (std::size_t d = 0; d < 3; ++d) {
        encode_i32_le(h.nxyzt[d], b + NC + 4 * d);
        encode_i32_le(h.nxyzo[d], b + NCSTART + 4 * d);
    }
    encode_i32_le(MODE_REAL32, b + MODE);

    // NX, NY, NZ are indexed by cell axis, nxyzi by grid direction; MAPC, MAPR, MAPS count the
    // axes from 1.
    for (std::size_t d = 0; d < 3; ++d) {
        const std::size_t axis = h.axes.of_direction[d];
        encode_i32_le(h.nxyzi[d], b + NX + 4 * axis);
        encode_i32_le(static_cast<std::int32_t>(axis + 1), b + MAPC + 4 * d);
    }

    const float edges_and_angles[6] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
    for (std::size_t i = 0; i < 6; ++i) encode_f32_le(edges_and_angles[i], b + CELL + 4 * i);

    encode_f32_le(stats.min, b + DMIN);
    encode_f32_le(stats.max, b + DMIN + 4);
    encode_f32_le(stats.mean, b + DMIN + 8);
    encode_f32_le(stats.rms, b + RMS);

    // A setting without a CCP4 number says P 1, so that no reader that goes by the number alone
    // expands the map with the wrong origin; its records still list its operations.
    encode_i32_le(symmetry.ccp4 > 0 ? symmetry.ccp4 : 1, b + ISPG);
    encode_i32_le(static_cast<std::int32_t>(SYMMETRY_RECORD_SIZE * symmetry.operations.size()),
                  b + NSYMBT);
    // MRC 2014 readers take an extended header of unnamed type for an error; "CCP4" names the
    // symmetry records.
    if (!symmetry.operations.empty()) std::copy_n("CCP4", 4, b + EXTTYP);
    encode_i32_le(FORMAT_VERSION, b + NVERSION);
    std::copy_n("MAP ", 4, b + MAP_STAMP);
    std::copy(LITTLE_ENDIAN_STAMP.begin(), LITTLE_ENDIAN_STAMP.end(), b + MACHST);

    encode_i32_le(1, b + NLABL);
    put_label(b + LABELS, h);
    std::fill(b + LABELS + LABEL_SIZE, b + HEADER_BYTES, static_cast<unsigned char>(' '));
    return bytes;
}

// The symmetry records of the extended header: each operation in 80 characters, blank-filled.
void write_symmetry_records(output_stream& out, const space_group_setting& symmetry) {
    for (const symmetry_op& op : symmetry.operations) {
        std::string record = ccp4_triplet(op);
        record.resize(SYMMETRY_RECORD_SIZE, ' ');
        out.write(record);
    }
}

} // namespace

void write_ccp4_map(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                    const ccp4_options& options) {
    map_header written = map.header; // the grid as the file gives it
    expanded_cell whole;
    if (options.cell) {
        whole = expand_cell(map.header, map.sections, crystal.symmetry);
        written.nxyzt = whole.size;
        written.nxyzo = {0, 0, 0};
        const auto total = static_cast<std::int64_t>(whole.values.size());
        if (whole.outside > 0 && options.warn)
            options.warn(cell_points_outside(whole.outside, total));
    }
    // The values written, a run at a time: the whole cell in one, or each section's points
    // (its first nxyzt[0] x nxyzt[1] values).
    const auto& h = map.header;
    const std::size_t per_section =
        h.nxyzt[0] > 0 && h.nxyzt[1] > 0
            ? static_cast<std::size_t>(std::int64_t{h.nxyzt[0]} * h.nxyzt[1])
            : 0;
    const auto each_run = [&](const auto& visit) {
        if (options.cell) {
            visit(std::span<const float>(whole.values));
        } else {
            for_each_piece(
                map, per_section,
                [&](std::size_t, std::size_t, std::span<const float> values) { visit(values); });
        }
    };
    exact_value_sums sums;
    const auto write_run = [&out](std::span<const float> run) {
        out.f32_le_row(run.data(), run.size());
    };
    if (map.stream && !options.cell && out.can_rewrite()) {
        // Read from the file, the values take one pass with the header written last: the pass
        // writes them as it sums them, and the header then goes over the one written first.
        const std::uint64_t start = out.position();
        auto bytes = build_header(crystal.cell, written, {}, crystal.symmetry);
        out.write_bytes(bytes.data(), bytes.size());
        write_symmetry_records(out, crystal.symmetry);
        if constexpr (std::endian::native == std::endian::little) {
            // The host's floats are the file's bytes: each piece is read straight into the
            // output's buffer and summed there while it is in the cache, with no copy between.
            const auto sections = static_cast<std::size_t>(std::max(h.nxyzt[2], 0));
            std::int64_t position = 0;
            for (std::size_t k = 0; k < sections; ++k)
                for (std::size_t first = 0; first < per_section;
                     first += section_stream::PIECE_VALUES) {
                    const std::size_t size =
                        std::min(section_stream::PIECE_VALUES, per_section - first);
                    unsigned char* const room = out.claim(4 * size);
                    if (reinterpret_cast<std::uintptr_t>(room) % alignof(float) != 0) {
                        const std::span<const float> piece = map.stream->piece(k, first, size);
                        sums.add(piece, position);
                        write_run(piece);
                    } else {
                        // The buffer's bytes, made by new[], hold floats as well as chars.
                        const std::span<float> values(reinterpret_cast<float*>(room), size);
                        map.stream->read_values(k, first, values);
                        sums.add(values, position);
                        out.commit(4 * size);
                    }
                    position += static_cast<std::int64_t>(size);
                }
        } else {
            each_run([&](std::span<const float> run) {
                write_run(run);
                sums.add(run);
            });
        }
        bytes =
            build_header(crystal.cell, written, statistics_of(sums, each_run), crystal.symmetry);
        out.rewrite(start, bytes.data(), bytes.size());
        return;
    }
    each_run([&sums](std::span<const float> run) { sums.add(run); });
    const auto bytes =
        build_header(crystal.cell, written, statistics_of(sums, each_run), crystal.symmetry);
    out.write_bytes(bytes.data(), bytes.size());
    write_symmetry_records(out, crystal.symmetry);
    each_run(write_run);
}

} // namespace peld
