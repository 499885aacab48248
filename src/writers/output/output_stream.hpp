#pragma once
// The one output layer of every writer: a large buffer in front of a sink (an open file, or
// memory), with numbers appended by std::to_chars, which produces exactly what printf produces in
// the C locale, and padded here to their field width. A failed write ends the run with "Error
// writing %s." at the write that fails, so the writers never check a single write.
#include "text/printf_fields.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace peld {

inline constexpr std::string_view WRITE_FAILED_MESSAGE = "Error writing %s.\n";

// The message with the file name put in place of its "%s".
std::string message_with_name(std::string_view message, std::string_view name);

// Where the output layer's blocks go. `write` takes all the bytes or reports failure.
class byte_sink {
  public:
    virtual bool write(const char* data, std::size_t size) = 0;
    // Whether bytes already written can be written over (a regular file, memory; not a pipe or
    // a device), and writing `size` of them at `offset` from the start, after which writes go on
    // at the end. A sink that cannot refuses.
    virtual bool can_rewrite() const { return false; }
    virtual bool rewrite(std::uint64_t /*offset*/, const char* /*data*/, std::size_t /*size*/) {
        return false;
    }
    // Writes the parts one after the other, as a write() of each would. A sink that can hand
    // several to the system in one call does so: a call costs some microseconds of its own,
    // whatever its size.
    virtual bool write_parts(std::span<const std::string_view> parts) {
        for (const std::string_view part : parts)
            if (!part.empty() && !write(part.data(), part.size())) return false;
        return true;
    }

  protected:
    ~byte_sink() = default;
};

// The bytes in memory, for callers that want the file's content rather than a file.
class string_sink final : public byte_sink {
  public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    bool can_rewrite() const override { return true; }
    bool rewrite(std::uint64_t offset, const char* data, std::size_t size) override {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        std::memcpy(bytes.data() + offset, data, size);
        return true;
    }
    std::string bytes;
};

class output_stream {
  public:
    // `name` is the output's name in the message of a failed write.
    output_stream(byte_sink& sink, std::string name);
    output_stream(const output_stream&) = delete;
    output_stream& operator=(const output_stream&) = delete;

    const std::string& name() const { return name_; }

    void write(std::string_view text) {
        // A short text, as a constant string of a writer's loop is, is copied here inline.
        if (text.size() <= SHORT_TEXT && room() >= SHORT_TEXT) {
            std::memcpy(next_, text.data(), text.size());
            next_ += text.size();
        } else {
            write_bytes(text.data(), text.size());
        }
    }
    void put(char c) {
        if (next_ == end_) flush_buffer();
        *next_++ = c;
    }
    void write_bytes(const void* data, std::size_t size);
    // The same, the bytes handed to the sink as they are, after what the buffer holds, rather
    // than copied into the buffer: for large blocks already made elsewhere.
    void write_through(const void* data, std::size_t size);
    // The same for parts that follow each other in the output.
    void write_through(std::span<const std::string_view> parts);

    void integer(std::int64_t value, int width); // "%*d"
    // "%*.*f"
    void fixed(double value, int width, int precision) {
        char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
        next_ = put_fixed(start, value, width, precision);
    }
    // "%*.*E"
    void scientific(double value, int width, int precision) {
        char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
        next_ = put_scientific(start, value, width, precision);
    }

    // `count` fields of at most `most` bytes each, formatted straight into the buffer:
    // `put(at, i)` writes field i at `at` and returns its end. The writers' loops over many
    // values use it: the buffer's next byte stays in a register from field to field, where a
    // call of fixed() per value stores and reloads it around every field.
    template <typename put_field>
    void fields(std::size_t count, std::size_t most, put_field&& put) {
        char* at = next_;
        for (std::size_t i = 0; i < count; ++i) {
            if (static_cast<std::size_t>(end_ - at) < most) {
                next_ = at;
                flush_buffer();
                at = next_;
            }
            at = put(at, i);
        }
        next_ = at;
    }

    // Room for `size` bytes (at most CAPACITY) at the buffer's end, for a writer that fills
    // them in place with the work it does anyway, and their hand-over once filled.
    unsigned char* claim(std::size_t size) {
        return reinterpret_cast<unsigned char*>(reserve(size));
    }
    void commit(std::size_t size) { next_ += size; }

    void u32_le(std::uint32_t value);
    void i32_le(std::int32_t value);
    void f32_le(float value);
    // f32_le of `count` values in order.
    void f32_le_row(const float* values, std::size_t count);
    // f32_le of a rows x columns table stored row by row, written column by column.
    void f32_le_transposed(const float* values, std::size_t rows, std::size_t columns);
    // The same of a table that comes a band of rows at a time: `band(first, count)` gives rows
    // first to first + count - 1, count * columns values (at most BAND_VALUES), and each band is
    // turned straight into its place in the buffer. A table larger than the buffer, or with
    // rows longer than BAND_VALUES, is not written (false).
    static constexpr std::size_t BAND_VALUES = 16384;
    bool f32_le_transposed_by_bands(
        std::size_t rows, std::size_t columns,
        const std::function<std::span<const float>(std::size_t first, std::size_t count)>& band);

    // What the buffer holds, not yet passed on, and its removal: for a stream whose bytes
    // another stream writes.
    std::string_view buffered() const {
        return {buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get())};
    }
    void drop_buffered() { next_ = buffer_.get(); }

    // Passes on what the buffer holds; the writers end with it.
    void finish() { flush_buffer(); }

    // The bytes written so far, the buffered ones included.
    std::uint64_t position() const {
        return passed_on_ + static_cast<std::uint64_t>(next_ - buffer_.get());
    }
    // Whether written bytes can be written over: rewrite() then puts `size` bytes at `position`
    // (a value of position() from before they were written), as a header whose figures are
    // known only at the end.
    bool can_rewrite() const { return sink_.can_rewrite(); }
    void rewrite(std::uint64_t position, const void* data, std::size_t size);

    // Measured on 28 MB outputs: 1 MiB writes beat 256 KiB by 5-20 %; 4 MiB was slower again.
    static constexpr std::size_t CAPACITY = std::size_t{1} << 20;

  private:
    static constexpr std::size_t NUMBER_ROOM = FIELD_ROOM;
    static constexpr std::size_t SHORT_TEXT = 32;

    std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }
    char* reserve(std::size_t size) {
        if (room() < size) flush_buffer();
        return next_;
    }
    void flush_buffer();
    [[noreturn]] void fail_writing();

    byte_sink& sink_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    // The buffer's first free byte and its end. Pointers rather than a count: the writers' stores
    // through char may alias any member, so the compiler reloads the members after each one, and
    // one pointer is one load where a count and the buffer's address were two.
    char* next_;
    char* end_;
    std::uint64_t passed_on_ = 0; // bytes handed to the sink
};

} // namespace peld
