#include "text/number_scan.hpp"

#include <cstdlib>
#include <limits>
#include <string>

namespace peld {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

scanned_int scan_int(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t first_digit = pos;
    std::int64_t magnitude = 0;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (pos < text.size() && is_digit(text[pos])) {
        if (magnitude < limit) magnitude = magnitude * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == first_digit) return {};
    if (magnitude > limit) magnitude = limit;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return {pos, static_cast<std::int32_t>(value)};
}

scanned_real scan_real(std::string_view text, bool scanf_forms) {
    if (scanf_forms) {
        // "%lf" takes what strtod takes: decimal and hexadecimal forms, infinity and NaN.
        const std::string token(text);
        char* end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        return {static_cast<std::size_t>(end - token.c_str()), value};
    }
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    }
    if (digits == 0) return {};
    // An exponent counts only when a digit follows its letter and sign.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
        if (exp < text.size() && is_digit(text[exp])) {
            while (exp < text.size() && is_digit(text[exp])) ++exp;
            pos = exp;
        }
    }
    // strtod on exactly the text taken: correctly rounded, and out-of-range values become
    // infinity or zero as the C library's own reading makes them.
    const std::string token(text.substr(0, pos));
    return {pos, std::strtod(token.c_str(), nullptr)};
}

} // namespace peld
