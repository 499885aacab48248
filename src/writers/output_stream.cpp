#include "writers/output_stream.hpp"

#include "fatal.hpp"
#include "little_endian.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace peld {

std::string message_with_name(std::string_view message, std::string_view name) {
    std::string text(message);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

output_stream::output_stream(byte_sink& sink, std::string name)
    : sink_(sink), name_(std::move(name)), buffer_(std::make_unique<char[]>(CAPACITY)) {}

// A write that fails (a full disk, a file grown past its limit) ends the run at once: nothing
// after it could reach the file, and a resampled grid may have gigabytes still to compute.
void output_stream::flush_buffer() {
    const std::size_t size = used_;
    used_ = 0;
    if (size != 0 && !sink_.write(buffer_.get(), size)) fail_writing();
}

void output_stream::fail_writing() {
    fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

void output_stream::write_bytes(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (size >= CAPACITY) {
        flush_buffer();
        if (!sink_.write(bytes, size)) fail_writing();
        return;
    }
    char* to = reserve(size);
    std::memcpy(to, bytes, size);
    used_ += size;
}

void output_stream::integer(std::int64_t value, int width) {
    char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
    used_ = static_cast<std::size_t>(put_integer(start, value, width) - buffer_.get());
}

void output_stream::u32_le(std::uint32_t value) {
    unsigned char* to = reinterpret_cast<unsigned char*>(reserve(4));
    encode_u32_le(value, to);
    used_ += 4;
}

void output_stream::i32_le(std::int32_t value) {
    u32_le(static_cast<std::uint32_t>(value));
}

void output_stream::f32_le(float value) {
    u32_le(std::bit_cast<std::uint32_t>(value));
}

void output_stream::f32_le_transposed(const float* values, std::size_t rows, std::size_t columns) {
    if (rows == 0) return;
    // As many whole columns as the buffer holds at a time. They are filled a band of TILE
    // columns at a time, row by row: each row is read in order, and the band's column ends being
    // written stay in the cache.
    constexpr std::size_t TILE = 128;
    const std::size_t column_bytes = 4 * rows;
    std::size_t column = 0;
    while (column < columns) {
        if (CAPACITY - used_ < column_bytes) flush_buffer();
        const std::size_t fit = (CAPACITY - used_) / column_bytes;
        if (fit == 0) { // a column longer than the buffer: a value at a time
            for (std::size_t row = 0; row < rows; ++row) f32_le(values[column + row * columns]);
            ++column;
            continue;
        }
        const std::size_t end_column = column + std::min(fit, columns - column);
        unsigned char* block = reinterpret_cast<unsigned char*>(buffer_.get() + used_);
        for (std::size_t band = column; band < end_column; band += TILE) {
            const std::size_t band_end = std::min(band + TILE, end_column);
            for (std::size_t r = 0; r < rows; ++r) {
                const float* row = values + r * columns;
                unsigned char* to = block + 4 * r;
                for (std::size_t c = band; c < band_end; ++c)
                    encode_f32_le(row[c], to + (c - column) * column_bytes);
            }
        }
        used_ += (end_column - column) * column_bytes;
        column = end_column;
    }
}

} // namespace peld
