/*
 * Writes each number at the start of the caller's memory with std::to_chars, then moves it right
 * if the field is wider. The string functions run the same put functions on a temporary buffer, so
 * a string matches the field written directly. A number longer than its width is never cut.
 */
#include "text/printf_fields.hpp"

#include "text/ascii_case.hpp"

#include <charconv>
#include <memory>

namespace peld {

namespace {

// The number stands at [to, end); printf right-aligns it in `width` characters.
char* right_align(char* to, char* end, int width) {
    const auto length = static_cast<std::size_t>(end - to);
    if (width <= 0 || length >= static_cast<std::size_t>(width)) return end;
    const std::size_t pad = static_cast<std::size_t>(width) - length;
    // The two ranges can overlap: "123" in a width of 5 moves by 2. The move must come before the
    // blanks, which would overwrite the first digits.
    std::memmove(to + pad, to, length);
    std::memset(to, ' ', pad);
    return to + width;
}

template <class Put>
std::string field_text(int width, Put put) {
    // A negative width adds nothing; cast to std::size_t it would become a huge number.
    const std::size_t room = FIELD_ROOM + static_cast<std::size_t>(width > 0 ? width : 0);
    const auto buffer = std::make_unique<char[]>(room);
    return std::string(buffer.get(), put(buffer.get()));
}

} // namespace

char* put_integer(char* to, std::int64_t value, int width) {
    return right_align(to, std::to_chars(to, to + FIELD_ROOM, value).ptr, width);
}

char* put_fixed_general(char* to, double value, int width, int precision) {
    // The limit is FIELD_ROOM whatever the width, since the number is written unpadded first.
    char* end = std::to_chars(to, to + FIELD_ROOM, value, std::chars_format::fixed, precision).ptr;
    return right_align(to, end, width);
}

char* put_scientific_general(char* to, double value, int width, int precision) {
    char* end =
        std::to_chars(to, to + FIELD_ROOM, value, std::chars_format::scientific, precision).ptr;
    // "%E" writes the exponent letter, and infinity and NaN, in upper case.
    for (char* p = to; p != end; ++p) *p = ascii_upper(*p);
    return right_align(to, end, width);
}

std::string int_text(std::int64_t value, int width) {
    return field_text(width, [&](char* to) { return put_integer(to, value, width); });
}

std::string fixed_text(double value, int width, int precision) {
    return field_text(width, [&](char* to) { return put_fixed(to, value, width, precision); });
}

std::string scientific_text(double value, int width, int precision) {
    return field_text(width, [&](char* to) { return put_scientific(to, value, width, precision); });
}

} // namespace peld
