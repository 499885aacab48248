/*
 * Reads an integer or a real from the start of a text and reports how many characters it took
 * along with the value, so a caller can keep the rest. Length 0 means that no number stands there.
 * Leading white space is not skipped; callers remove it first.
 */
#include "driver/number_scan.hpp"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

namespace peld {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only the text is lowered, so the word must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

} // namespace

scanned_int scan_int(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t first_digit = pos;
    std::int64_t magnitude = 0;
    // The limit is 2147483648, the magnitude of the lowest 32-bit value. Once it is reached,
    // digits are still counted but no longer added, so the 64-bit sum cannot overflow: 9999999999
    // gives 2147483647 with length 10, and with a minus sign -2147483648.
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

scanned_real scan_real(std::string_view text, bool specials) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (specials) {
        // The longer word is tried first, as "inf" would also match "infinity" and leave "inity"
        // unread.
        const std::string_view rest = text.substr(pos);
        std::size_t word = 0;
        if (starts_with_nocase(rest, "infinity"))
            word = 8;
        else if (starts_with_nocase(rest, "inf"))
            word = 3;
        else if (starts_with_nocase(rest, "nan"))
            word = 3;
        if (word != 0) {
            const std::string token(text.substr(0, pos + word));
            return {pos + word, std::strtod(token.c_str(), nullptr)};
        }
    }
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" are numbers, while "." and
    // "-" are not.
    if (digits == 0) return {};
    // An exponent counts only when a digit follows its letter and sign.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        // Looks ahead without moving pos, so "2e+x" yields 2 with length 1 and leaves "e+x" to the
        // caller.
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
