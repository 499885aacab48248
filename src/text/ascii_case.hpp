#pragma once
// The C locale's character classes that the readers and the console use, whatever the locale:
// case conversion of the letters A-Z and a-z only (every other byte stays), and white space.

#include <cstddef>
#include <string_view>

namespace peld {

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same text but for the case of the letters A-Z.
constexpr bool equal_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// Blank, tab, line feed, vertical tab, form feed and carriage return, as isspace() in "C".
constexpr bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first word of a text: white space before it skipped, up to the next white space.
constexpr std::string_view first_word(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && is_space(static_cast<unsigned char>(text[first]))) ++first;
    std::size_t end = first;
    while (end < text.size() && !is_space(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(first, end - first);
}

} // namespace peld
