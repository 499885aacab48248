#include "writers/text_output.hpp"

#include "ascii_case.hpp"
#include "driver/console.hpp"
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

output_file::output_file(std::string name, mode m)
    : name_(std::move(name)), buffer_(std::make_unique<char[]>(CAPACITY)) {
    file_ = std::fopen(name_.c_str(), m == mode::binary ? "wb" : "w");
    if (file_ == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    // This layer buffers; the C stream passes the blocks straight on (text mode still applies
    // the platform's line ends).
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

output_file::~output_file() {
    if (file_ != nullptr) std::fclose(file_);
}

// A write that fails (a full disk, a file grown past its limit) ends the run at once: nothing
// after it could reach the file, and a resampled grid may have gigabytes still to compute.
void output_file::flush_buffer() {
    const std::size_t size = used_;
    used_ = 0;
    if (size != 0 && std::fwrite(buffer_.get(), 1, size, file_) != size) fail_writing();
}

void output_file::fail_writing() {
    std::fclose(file_);
    file_ = nullptr;
    fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

void output_file::write_bytes(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (size >= CAPACITY) {
        flush_buffer();
        if (std::fwrite(bytes, 1, size, file_) != size) fail_writing();
        return;
    }
    char* to = reserve(size);
    std::memcpy(to, bytes, size);
    used_ += size;
}

// The number stands at [start, end) in the buffer; printf right-aligns it in `width` characters.
void output_file::pad_and_commit(char* start, char* end, int width) {
    const std::size_t length = static_cast<std::size_t>(end - start);
    if (width > 0 && length < static_cast<std::size_t>(width)) {
        const std::size_t pad = static_cast<std::size_t>(width) - length;
        std::memmove(start + pad, start, length);
        std::memset(start, ' ', pad);
        used_ += static_cast<std::size_t>(width);
    } else {
        used_ += length;
    }
}

void output_file::integer(std::int64_t value, int width) {
    char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
    char* end = std::to_chars(start, start + NUMBER_ROOM, value).ptr;
    pad_and_commit(start, end, width);
}

void output_file::fixed_general(char* start, double value, int width, int precision) {
    char* end =
        std::to_chars(start, start + NUMBER_ROOM, value, std::chars_format::fixed, precision).ptr;
    pad_and_commit(start, end, width);
}

void output_file::scientific_general(char* start, double value, int width, int precision) {
    char* end =
        std::to_chars(start, start + NUMBER_ROOM, value, std::chars_format::scientific, precision)
            .ptr;
    // "%E" writes the exponent letter, and infinity and NaN, in upper case.
    for (char* p = start; p != end; ++p) *p = ascii_upper(*p);
    pad_and_commit(start, end, width);
}

void output_file::u32_le(std::uint32_t value) {
    unsigned char* to = reinterpret_cast<unsigned char*>(reserve(4));
    encode_u32_le(value, to);
    used_ += 4;
}

void output_file::i32_le(std::int32_t value) {
    u32_le(static_cast<std::uint32_t>(value));
}

void output_file::f32_le(float value) {
    u32_le(std::bit_cast<std::uint32_t>(value));
}

void output_file::f32_le_transposed(const float* values, std::size_t rows, std::size_t columns) {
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

void output_file::finish() {
    flush_buffer();
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed)
        fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

std::string output_file_name(bool batch, const std::string& expnam, std::string_view extension,
                             console& con) {
    if (batch) return expnam + std::string(extension);
    con.print("Enter output file name: ");
    return con.read_word();
}

} // namespace peld
