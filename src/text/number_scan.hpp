#pragma once
// The leading number of a text, read the way the C library's formatted input reads it: an optional
// sign, then digits (and for reals a fraction and an exponent). Both the command line and the
// console use these; neither skips white space here, the caller does.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace peld {

struct scanned_int {
    std::size_t length = 0; // characters taken; 0 when the text holds no number
    std::int32_t value = 0; // saturated at the 32-bit limits
};

struct scanned_real {
    std::size_t length = 0;
    double value = 0.0;
};

scanned_int scan_int(std::string_view text);

// With `scanf_forms`, every form that scanf's "%lf" takes (hexadecimal, infinity, NaN); without,
// the decimal form only, as the command line reads its numbers.
scanned_real scan_real(std::string_view text, bool scanf_forms);

} // namespace peld
