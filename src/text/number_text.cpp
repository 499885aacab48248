/*
 * Builds on put_fixed and std::to_chars, dropping the sign of a zero before any padding, so that
 * the width counts only the characters kept.
 */
#include "text/number_text.hpp"

#include "text/printf_fields.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace peld {

void append_fixed_unsigned_zero(std::string& out, double value, int precision) {
    char buffer[FIELD_ROOM];
    const char* end = put_fixed(buffer, value, 0, precision);
    const char* first = buffer;
    // With 5 decimals -0.000001 gives "-0.00000" and loses its sign; "-0.00001" and "-inf" hold
    // other characters and keep theirs.
    if (*first == '-' && std::all_of(first + 1, end, [](char c) { return c == '0' || c == '.'; }))
        ++first;
    out.append(first, static_cast<std::size_t>(end - first));
}

std::string fixed_unsigned_zero(double value, int width, int precision) {
    std::string text;
    append_fixed_unsigned_zero(text, value, precision);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string shortest_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The shortest form of a double needs at most 24 characters, so the buffer holds it.
    return result.ec == std::errc{} ? std::string(buffer, result.ptr) : fixed_text(value);
}

} // namespace peld
