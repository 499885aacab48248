/*
 * Lays out a Fourier map file in memory from a map_spec, and holds the file helpers that fixtures
 * and tests use around it. build_map sizes the whole buffer first, fills it with junk and then
 * overwrites fields in place through put_word and put_text, so untouched bytes keep the fill.
 * numbered_map prepares a spec whose values tell their own position.
 */
#include "map_builder.hpp"

#include "model/little_endian.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace peld::test {

namespace {

// Overwrites four bytes without changing the length, so the buffer must already reach past them.
// The word is encoded little-endian first, and the two swaps reverse it for a big-endian file.
void put_word(std::string& bytes, std::size_t at, std::uint32_t word, bool big_endian = false) {
    unsigned char four[4];
    encode_u32_le(word, four);
    if (big_endian) std::swap(four[0], four[3]), std::swap(four[1], four[2]);
    bytes.replace(at, 4, reinterpret_cast<const char*>(four), 4);
}

void put_text(std::string& bytes, std::size_t at, const std::string& text, std::size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, ' ');
    bytes.replace(at, size, field);
}

} // namespace

std::string build_map(const map_spec& source) {
    // A negative nrho stands for the section's area. The first factor is widened to 64 bits so
    // that the product cannot overflow 32.
    const std::int64_t nrho =
        source.nrho >= 0 ? source.nrho : std::int64_t{source.nxyzt[0]} * source.nxyzt[1];
    const std::int64_t rs = source.record_size;
    const std::int64_t section_bytes = 4 * nrho + 8;
    // The 8 extra bytes are the two trailer words. With 1024-byte records, 254 values fill exactly
    // 1024 bytes and take one record, 255 take two, and 510 (2048 bytes) take three because the
    // division always adds one.
    const std::int64_t per_section = source.records_per_section > 0 ? source.records_per_section
                                     : section_bytes <= rs          ? 1
                                                                    : section_bytes / rs + 1;
    const std::size_t size =
        static_cast<std::size_t>(rs * (2 + per_section * std::int64_t(source.sections.size())));
    std::string bytes(size, static_cast<char>(source.junk));

    std::fill(bytes.begin(), bytes.begin() + rs, '\0'); // record 1's fill is zero
    put_text(bytes, 0, source.phase, 66);
    put_text(bytes, 66, source.title, 66);
    // Padded with zero bytes, not blanks as the two texts are, and cut to four characters.
    bytes.replace(132, 4, (source.maptyp + std::string(4, '\0')).substr(0, 4));

    const bool be = source.big_endian;
    std::size_t at = static_cast<std::size_t>(rs);
    for (auto v : source.nxyzi) put_word(bytes, at, std::uint32_t(v), be), at += 4;
    for (auto v : source.nxyzo) put_word(bytes, at, std::uint32_t(v), be), at += 4;
    for (auto v : source.nxyzt) put_word(bytes, at, std::uint32_t(v), be), at += 4;
    put_word(bytes, at, std::uint32_t(source.msect), be), at += 4;
    // Writes the count worked out above, so the -1 default never reaches the file.
    put_word(bytes, at, std::uint32_t(nrho), be), at += 4;
    for (float v : {source.rmax, source.rmin, source.srho})
        put_word(bytes, at, std::bit_cast<std::uint32_t>(v), be), at += 4;

    for (std::size_t s = 0; s < source.sections.size(); ++s) {
        std::size_t p = static_cast<std::size_t>(rs * (2 + std::int64_t(s) * per_section));
        const auto& values = source.sections[s];
        if (std::int64_t(values.size()) != nrho) throw std::logic_error("section size is not nrho");
        for (float v : values) put_word(bytes, p, std::bit_cast<std::uint32_t>(v), be), p += 4;
        if (source.junk == 0) continue; // the zero fill is the trailer
        // Section 0 gets 0x11111111 and section 1 gets 0x22222222; from the sixteenth section on
        // the unsigned product wraps.
        put_word(bytes, p, 0x11111111u * std::uint32_t(s + 1), be);
        put_word(bytes, p + 4, 0x12345678u, be);
    }
    return bytes;
}

map_spec numbered_map(std::array<std::int32_t, 3> nxyzt, std::int32_t msect,
                      std::int64_t record_size) {
    map_spec source;
    source.nxyzt = nxyzt;
    source.msect = msect;
    source.record_size = record_size;
    for (std::int32_t s = 0; s < nxyzt[2]; ++s) {
        std::vector<float> values;
        // Values are unique across sections only while a section has at most 100 of them. nrho is
        // left at -1, so build_map derives the same count as is pushed here.
        for (std::int32_t i = 0; i < nxyzt[0] * nxyzt[1]; ++i) values.push_back(100.0f * s + i);
        source.sections.push_back(values);
    }
    return source;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers opening as well
    // as writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string text_from_platform(std::string text) {
    const char* crlf = std::getenv("PELD_TEXT_CRLF");
    if (crlf == nullptr || *crlf == '\0') return text;
    std::string lf;
    lf.reserve(text.size());
    // Drops a CR only when an LF follows directly, so a lone CR stays and "\r\r\n" becomes "\r\n".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

// For text only: in a binary map the mapping could remove bytes that happen to match, so those go
// through read_file.
std::string read_text_output(const std::string& path) {
    return text_from_platform(read_file(path));
}

} // namespace peld::test
