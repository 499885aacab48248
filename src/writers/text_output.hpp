#pragma once
// The one output layer of every writer: a large buffer in front of a C stream, with numbers
// appended by std::to_chars, which produces exactly what printf produces in the C locale, and
// padded here to their field width. A failed write or close ends the run with "Error writing %s."
// (at the write that fails, or at `finish`), so the writers never check a single write.
#include "writers/decimal_fields.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace peld {

class console;

inline constexpr std::string_view OPEN_FAILED_MESSAGE = "Can't open %s for output.\n";
inline constexpr std::string_view WRITE_FAILED_MESSAGE = "Error writing %s.\n";

// The message with the file name put in place of its "%s".
std::string message_with_name(std::string_view message, std::string_view name);

class output_file {
  public:
    enum class mode { text, binary };

    // Opens (creates or empties) the file; a file that cannot be opened ends the run.
    output_file(std::string name, mode m);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& name() const { return name_; }

    void write(std::string_view text) {
        // A short text, as a constant string of a writer's loop is, is copied here inline.
        if (text.size() <= SHORT_TEXT && CAPACITY - used_ >= SHORT_TEXT) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            write_bytes(text.data(), text.size());
        }
    }
    void put(char c) {
        if (used_ == CAPACITY) flush_buffer();
        buffer_[used_++] = c;
    }
    void write_bytes(const void* data, std::size_t size);

    void integer(std::int64_t value, int width); // "%*d"
    // "%*.*f"
    void fixed(double value, int width, int precision) {
        char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
        if (char* end = fixed_field_fast(start, value, width, precision))
            used_ = static_cast<std::size_t>(end - buffer_.get());
        else
            fixed_general(start, value, width, precision);
    }
    // "%*.*E"
    void scientific(double value, int width, int precision) {
        char* start = reserve(NUMBER_ROOM + static_cast<std::size_t>(width));
        if (char* end = scientific_field_fast(start, value, width, precision))
            used_ = static_cast<std::size_t>(end - buffer_.get());
        else
            scientific_general(start, value, width, precision);
    }

    void u32_le(std::uint32_t value);
    void i32_le(std::int32_t value);
    void f32_le(float value);
    // f32_le of a rows x columns table stored row by row, written column by column.
    void f32_le_transposed(const float* values, std::size_t rows, std::size_t columns);

    // Flushes and closes; a close that fails ends the run with "Error writing %s.".
    void finish();

  private:
    static constexpr std::size_t CAPACITY = std::size_t{1} << 18;
    // A formatted number never needs more than this (a double's 309 integer digits, a point,
    // the precision, a sign) beyond its field width.
    static constexpr std::size_t NUMBER_ROOM = 400;
    static constexpr std::size_t SHORT_TEXT = 32;

    char* reserve(std::size_t size) {
        if (CAPACITY - used_ < size) flush_buffer();
        return buffer_.get() + used_;
    }
    void pad_and_commit(char* start, char* end, int width);
    void fixed_general(char* start, double value, int width, int precision);
    void scientific_general(char* start, double value, int width, int precision);
    void flush_buffer();
    [[noreturn]] void fail_writing();

    std::string name_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The name of a writer's output file: `expnam` and the extension in a batch run, one typed word
// after "Enter output file name: " in an interactive run.
std::string output_file_name(bool batch, const std::string& expnam, std::string_view extension,
                             console& con);

} // namespace peld
