#pragma once
// The GSAS map and the binary outputs store every number as 4 little-endian bytes (a map from an
// older workstation as 4 big-endian ones). These helpers assemble and split such words
// explicitly, so the code means the same on any host.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace peld {

inline std::uint32_t decode_u32_le(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline std::int32_t decode_i32_le(const unsigned char* p) {
    return static_cast<std::int32_t>(decode_u32_le(p));
}

inline float decode_f32_le(const unsigned char* p) {
    return std::bit_cast<float>(decode_u32_le(p));
}

inline void encode_u32_le(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void encode_i32_le(std::int32_t v, unsigned char* p) {
    encode_u32_le(static_cast<std::uint32_t>(v), p);
}

inline void encode_f32_le(float v, unsigned char* p) {
    encode_u32_le(std::bit_cast<std::uint32_t>(v), p);
}

inline std::uint32_t decode_u32_be(const unsigned char* p) {
    return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
           std::uint32_t{p[0]} << 24;
}

// A word in the byte order the file was written in.
inline std::uint32_t decode_u32(const unsigned char* p, bool big_endian) {
    return big_endian ? decode_u32_be(p) : decode_u32_le(p);
}

// Turns n floats whose storage holds the file's bytes, in its byte order, into host floats. When
// the orders agree the bytes already are the floats.
inline void decode_f32_in_place(float* values, std::size_t n, bool big_endian) {
    const bool same = (std::endian::native == std::endian::big) == big_endian;
    if (same) return;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char bytes[4];
        std::memcpy(bytes, values + i, 4);
        values[i] = std::bit_cast<float>(decode_u32(bytes, big_endian));
    }
}

} // namespace peld
