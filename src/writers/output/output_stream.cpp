#include "writers/output/output_stream.hpp"

#include "model/fatal.hpp"
#include "model/little_endian.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

// SSE2 is part of every x86-64 processor. The Windows build keeps the portable loop, which its
// tests under Wine then cover; -DPELD_TRANSPOSE_SSE2=0 chooses it anywhere.
#ifndef PELD_TRANSPOSE_SSE2
#if defined(__SSE2__) && defined(__x86_64__) && !defined(_WIN32)
#define PELD_TRANSPOSE_SSE2 1
#else
#define PELD_TRANSPOSE_SSE2 0
#endif
#endif
#if PELD_TRANSPOSE_SSE2
#include <emmintrin.h>
#endif

namespace peld {

std::string message_with_name(std::string_view message, std::string_view name) {
    std::string text(message);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

output_stream::output_stream(byte_sink& sink, std::string name)
    : sink_(sink), name_(std::move(name)),
      buffer_(std::make_unique_for_overwrite<char[]>(CAPACITY)), next_(buffer_.get()),
      end_(buffer_.get() + CAPACITY) {}

// A write that fails (a full disk, a file grown past its limit) ends the run at once: nothing
// after it could reach the file, and a resampled grid may have gigabytes still to compute.
void output_stream::flush_buffer() {
    const auto size = static_cast<std::size_t>(next_ - buffer_.get());
    next_ = buffer_.get();
    if (size != 0 && !sink_.write(buffer_.get(), size)) fail_writing();
    passed_on_ += size;
}

void output_stream::rewrite(std::uint64_t position, const void* data, std::size_t size) {
    flush_buffer();
    if (!sink_.rewrite(position, static_cast<const char*>(data), size)) fail_writing();
}

void output_stream::fail_writing() {
    fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

void output_stream::write_bytes(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (size >= CAPACITY) {
        flush_buffer();
        if (!sink_.write(bytes, size)) fail_writing();
        passed_on_ += size;
        return;
    }
    char* to = reserve(size);
    std::memcpy(to, bytes, size);
    next_ += size;
}

void output_stream::write_through(const void* data, std::size_t size) {
    flush_buffer();
    if (size != 0 && !sink_.write(static_cast<const char*>(data), size)) fail_writing();
    passed_on_ += size;
}

void output_stream::write_through(std::span<const std::string_view> parts) {
    flush_buffer();
    if (!sink_.write_parts(parts)) fail_writing();
    for (const std::string_view part : parts) passed_on_ += part.size();
}

void output_stream::integer(std::int64_t value, int width) {
    char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
    next_ = put_integer(start, value, width);
}

void output_stream::u32_le(std::uint32_t value) {
    unsigned char* to = reinterpret_cast<unsigned char*>(reserve(4));
    encode_u32_le(value, to);
    next_ += 4;
}

void output_stream::i32_le(std::int32_t value) {
    u32_le(static_cast<std::uint32_t>(value));
}

void output_stream::f32_le(float value) {
    u32_le(std::bit_cast<std::uint32_t>(value));
}

void output_stream::f32_le_row(const float* values, std::size_t count) {
    if (count == 0) return; // an empty section's data() may be null
    if constexpr (std::endian::native == std::endian::little) {
        // The host's floats already are the file's bytes.
        write_bytes(values, 4 * count);
    } else {
        while (count != 0) {
            if (room() < 4) flush_buffer();
            const std::size_t n = std::min(count, room() / 4);
            unsigned char* to = reinterpret_cast<unsigned char*>(next_);
            for (std::size_t i = 0; i < n; ++i) encode_f32_le(values[i], to + 4 * i);
            next_ += 4 * n;
            values += n;
            count -= n;
        }
    }
}

namespace {

// Columns [first, end) of the rows x columns table `values`, written column by column at `to`
// as little-endian floats, each column `column_bytes` after the one before (4 rows for a whole
// table; more for a band of the rows of a taller one). They go a band of BAND columns at a time,
// down all the rows: the rows are read in order, and the band's column ends being written stay
// in the cache.
constexpr std::size_t BAND = 128;

[[maybe_unused]] void transpose_portable(const float* values, std::size_t rows, std::size_t columns,
                                         std::size_t first, std::size_t end, unsigned char* to,
                                         std::size_t column_bytes) {
    for (std::size_t band = first; band < end; band += BAND) {
        const std::size_t band_end = std::min(band + BAND, end);
        for (std::size_t r = 0; r < rows; ++r) {
            const float* row = values + r * columns;
            unsigned char* at = to + 4 * r;
            for (std::size_t c = band; c < band_end; ++c)
                encode_f32_le(row[c], at + (c - first) * column_bytes);
        }
    }
}

#if PELD_TRANSPOSE_SSE2
// The same with 4 x 4 blocks turned in SSE2 registers: four loads of four values from four rows,
// four stores of four values down four columns. x86-64 is little-endian, so the registers hold
// the file's bytes. The edges that do not fill a block go a value at a time.
void transpose_sse2(const float* values, std::size_t rows, std::size_t columns, std::size_t first,
                    std::size_t end, unsigned char* to, std::size_t column_bytes) {
    const std::size_t whole_rows = rows & ~std::size_t{3};
    for (std::size_t band = first; band < end; band += BAND) {
        const std::size_t band_end = std::min(band + BAND, end);
        const std::size_t block_end = band + ((band_end - band) & ~std::size_t{3});
        for (std::size_t r = 0; r < whole_rows; r += 4) {
            const float* row = values + r * columns;
            unsigned char* at = to + 4 * r;
            std::size_t c = band;
            for (; c < block_end; c += 4) {
                __m128 a = _mm_loadu_ps(row + c);
                __m128 b = _mm_loadu_ps(row + columns + c);
                __m128 d = _mm_loadu_ps(row + 2 * columns + c);
                __m128 e = _mm_loadu_ps(row + 3 * columns + c);
                _MM_TRANSPOSE4_PS(a, b, d, e);
                unsigned char* column = at + (c - first) * column_bytes;
                _mm_storeu_ps(reinterpret_cast<float*>(column), a);
                _mm_storeu_ps(reinterpret_cast<float*>(column + column_bytes), b);
                _mm_storeu_ps(reinterpret_cast<float*>(column + 2 * column_bytes), d);
                _mm_storeu_ps(reinterpret_cast<float*>(column + 3 * column_bytes), e);
            }
            for (; c < band_end; ++c)
                for (std::size_t k = 0; k < 4; ++k)
                    encode_f32_le(row[k * columns + c], at + (c - first) * column_bytes + 4 * k);
        }
        for (std::size_t r = whole_rows; r < rows; ++r) {
            const float* row = values + r * columns;
            unsigned char* at = to + 4 * r;
            for (std::size_t c = band; c < band_end; ++c)
                encode_f32_le(row[c], at + (c - first) * column_bytes);
        }
    }
}
#endif

void transpose(const float* values, std::size_t rows, std::size_t columns, std::size_t first,
               std::size_t end, unsigned char* to, std::size_t column_bytes) {
#if PELD_TRANSPOSE_SSE2
    transpose_sse2(values, rows, columns, first, end, to, column_bytes);
#else
    transpose_portable(values, rows, columns, first, end, to, column_bytes);
#endif
}

} // namespace

void output_stream::f32_le_transposed(const float* values, std::size_t rows, std::size_t columns) {
    if (rows == 0) return;
    // As many whole columns as the buffer holds at a time, turned straight into it.
    const std::size_t column_bytes = 4 * rows;
    std::size_t column = 0;
    while (column < columns) {
        if (room() < column_bytes) flush_buffer();
        const std::size_t fit = room() / column_bytes;
        if (fit == 0) { // a column longer than the buffer: a value at a time
            for (std::size_t row = 0; row < rows; ++row) f32_le(values[column + row * columns]);
            ++column;
            continue;
        }
        const std::size_t end_column = column + std::min(fit, columns - column);
        unsigned char* block = reinterpret_cast<unsigned char*>(next_);
        transpose(values, rows, columns, column, end_column, block, column_bytes);
        next_ += (end_column - column) * column_bytes;
        column = end_column;
    }
}

bool output_stream::f32_le_transposed_by_bands(
    std::size_t rows, std::size_t columns,
    const std::function<std::span<const float>(std::size_t first_row, std::size_t count)>& band) {
    if (rows == 0 || columns == 0 || columns > BAND_VALUES || rows > CAPACITY / 4 / columns)
        return false;
    const std::size_t table_bytes = 4 * rows * columns;
    if (room() < table_bytes) flush_buffer();
    unsigned char* const table = reinterpret_cast<unsigned char*>(next_);
    // Bands of whole 4 x 4 blocks where a band holds four rows.
    std::size_t band_rows = BAND_VALUES / columns;
    if (band_rows >= 4) band_rows &= ~std::size_t{3};
    for (std::size_t first = 0; first < rows; first += band_rows) {
        const std::size_t count = std::min(band_rows, rows - first);
        const std::span<const float> values = band(first, count);
        transpose(values.data(), count, columns, 0, columns, table + 4 * first, 4 * rows);
    }
    next_ += table_bytes;
    return true;
}

} // namespace peld
