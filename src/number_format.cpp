/*
 * Converts integers and doubles with std::to_chars in a local buffer, then copies the characters
 * into a string and fills it with blanks on the left; text wider than the field is kept whole.
 */
#include "number_format.hpp"

#include "ascii_case.hpp"

#include <charconv>

namespace peld {

namespace {

std::string padded(const char* first, const char* last, int width) {
    std::string text(first, last);
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

} // namespace

std::string int_text(std::int64_t value, int width) {
    char buffer[24];
    return padded(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr, width);
}

std::string fixed_text(double value, int width, int precision) {
    // A sign, 309 integer digits and the point leave 89 of these characters for the precision.
    char buffer[400];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision)
            .ptr;
    return padded(buffer, end, width);
}

std::string scientific_text(double value, int width, int precision) {
    char buffer[400];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                              precision)
                    .ptr;
    // std::to_chars writes "e", "inf" and "nan" in lower case, where "%E" has capitals.
    for (char* p = buffer; p != end; ++p) *p = ascii_upper(*p);
    return padded(buffer, end, width);
}

} // namespace peld
