#pragma once
// printf's "%*d", "%*.*f" and "%*.*E" in the C locale, for the output layer and for the short
// texts of messages and reports. The general conversions are std::to_chars, which writes exactly
// what printf writes, padded here to the field width.
//
// The fast paths do "%*.*f" and "%*.*E" for the values the writers meet most without the general
// conversion: the value is scaled by an exact power of ten in one correctly rounded double step,
// so the scaled value is within 2^-53 of its own size of the exact one. Rounded to the nearest
// integer it then gives printf's digits, unless it lies so close to a half that the step's error
// could have moved it across: then, and for large, tiny or non-finite values, the functions
// decline and the caller uses std::to_chars. Exact halves (printf rounds them to even) always
// decline, as they lie at distance 0.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace peld {

// The most digits after the point (or the mantissa's point) that the fast conversions handle.
inline constexpr int FAST_PRECISION_MAX = 8;

namespace decimal_detail {

// 10^0 ... 10^22: every one exact in double.
inline constexpr double POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr std::uint64_t INTEGER_POWERS_OF_TEN[10] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Scaled values below this are converted to integers; their step error stays below 0.02.
inline constexpr double SCALED_LIMIT = 1e14;

// The nearest integer to the exact value `scaled` stands for, or -1 when `scaled` lies too near
// a half. `scaled` is finite, at least 0 and below SCALED_LIMIT. Rounding is monotonic and every
// half below the limit is a double, so only a scaled value that is exactly a half could stand
// for either side; the margin (8 times the step's error bound, plus a little for a result in the
// subnormal range) declines a few more for safety.
inline std::int64_t nearest_integer(double scaled) {
    const auto below = static_cast<std::int64_t>(scaled);        // the floor, as scaled >= 0
    const double fraction = scaled - static_cast<double>(below); // exact
    const double from_half = fraction - 0.5;                     // exact where it matters
    const double margin = scaled * 0x1p-50 + 0x1p-60;
    if (std::fabs(from_half) <= margin) return -1;
    return below + (from_half > 0.0 ? 1 : 0);
}

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930"
    "31323334353637383940414243444546474849505152535455565758596061"
    "62636465666768697071727374757677787980818283848586878889909192"
    "93949596979899";

// Writes the last `count` decimal digits of `n`, zeros in front, to end just before `end`;
// returns their start.
inline char* digits_before(char* end, std::uint32_t n, int count) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, DIGIT_PAIRS + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count == 1) *--end = static_cast<char>('0' + n % 10);
    return end;
}

// Writes all the digits of `n` (one for 0) to end just before `end`; returns their start.
inline char* whole_number_before(char* end, std::uint64_t n) {
    for (; n >= 100; n /= 100) {
        end -= 2;
        std::memcpy(end, DIGIT_PAIRS + 2 * (n % 100), 2);
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, DIGIT_PAIRS + 2 * n, 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

inline int digit_count(std::uint64_t n) {
    int count = 1;
    for (; n >= 10; n /= 10) ++count;
    return count;
}

// printf right-aligns the number in its field: blanks first, which the number then overwrites
// from the field's end. A narrow field takes one fixed-size store (the room after the field
// allows it).
inline void blank_field(char* field, int width) {
    constexpr std::size_t NARROW = 16;
    if (width <= static_cast<int>(NARROW))
        std::memcpy(field, "                ", NARROW);
    else
        std::memset(field, ' ', static_cast<std::size_t>(width));
}

} // namespace decimal_detail

// printf's "%*.*f" of `value` written at `to`, which has room for the field and 30 characters
// more; returns the end, or nullptr (nothing written) when the general conversion must do it.
inline char* fixed_field_fast(char* to, double value, int width, int precision) {
    using namespace decimal_detail;
    if (precision < 0 || precision > FAST_PRECISION_MAX) return nullptr;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * POWERS_OF_TEN[precision];
    if (!(scaled < SCALED_LIMIT)) return nullptr; // also infinity and NaN
    const std::int64_t rounded = nearest_integer(scaled);
    if (rounded < 0) return nullptr;

    const auto n = static_cast<std::uint64_t>(rounded);
    const std::uint64_t unit = INTEGER_POWERS_OF_TEN[precision];
    const std::uint64_t whole = n / unit;
    const auto fraction = static_cast<std::uint32_t>(n - whole * unit);
    const bool negative = std::signbit(value); // printf keeps the sign of -0.0 and of -0.0001
    const int length =
        (negative ? 1 : 0) + digit_count(whole) + (precision > 0 ? precision + 1 : 0);
    const int field = width > length ? width : length;
    blank_field(to, width);
    char* end = to + field;
    char* at = end;
    if (precision > 0) {
        at = digits_before(at, fraction, precision);
        *--at = '.';
    }
    at = whole_number_before(at, whole);
    if (negative) *--at = '-';
    return end;
}

// printf's "%*.*E" of `value`, as fixed_field_fast. The exponent of the first digit comes from
// the binary exponent; the scaled value then must lie in [10^p, 10^(p+1)) where p is the
// precision. A mantissa that rounds up to 10^(p+1) is 10^p with the next exponent, as printf
// writes 9.99996 as 1.0000E+01; the few values that lie across a decade from their scaled value
// come out the same on either side, which the bounds below keep true.
inline char* scientific_field_fast(char* to, double value, int width, int precision) {
    using namespace decimal_detail;
    if (precision < 0 || precision > FAST_PRECISION_MAX) return nullptr;
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-13 && magnitude < 1e15)) return nullptr; // also 0, infinity and NaN
    const auto binary_exponent =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    // floor(binary_exponent * log10(2)), or one less: the first digit's decimal exponent or one
    // below it.
    int exponent = (binary_exponent * 78913) >> 18;
    const double low = POWERS_OF_TEN[precision], high = POWERS_OF_TEN[precision + 1];
    double scaled = 0;
    for (int attempt = 0;; ++attempt) {
        const int shift = precision - exponent; // within +-22 for the magnitudes let in above
        scaled = shift >= 0 ? magnitude * POWERS_OF_TEN[shift] : magnitude / POWERS_OF_TEN[-shift];
        if (scaled < high) break;
        if (attempt == 2) return nullptr;
        ++exponent;
    }
    if (!(scaled >= low)) return nullptr;
    const std::int64_t rounded = nearest_integer(scaled);
    if (rounded < 0) return nullptr;
    auto n = static_cast<std::uint32_t>(rounded);
    if (n == INTEGER_POWERS_OF_TEN[precision + 1]) {
        n = static_cast<std::uint32_t>(INTEGER_POWERS_OF_TEN[precision]);
        ++exponent;
    }
    const auto unit = static_cast<std::uint32_t>(INTEGER_POWERS_OF_TEN[precision]);
    const std::uint32_t first = n / unit;

    const bool negative = std::signbit(value);
    // Sign, first digit, point and digits, "E", the exponent's sign and its two digits.
    const int length = (negative ? 1 : 0) + 1 + (precision > 0 ? precision + 1 : 0) + 4;
    const int field = width > length ? width : length;
    blank_field(to, width);
    char* end = to + field;
    char* at =
        digits_before(end, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent), 2);
    *--at = exponent < 0 ? '-' : '+';
    *--at = 'E';
    if (precision > 0) {
        at = digits_before(at, n - first * unit, precision);
        *--at = '.';
    }
    *--at = static_cast<char>('0' + first);
    if (negative) *--at = '-';
    return end;
}

// Room that a field needs beyond its width: a double's 309 integer digits, a point, the
// precision and a sign.
inline constexpr std::size_t FIELD_ROOM = 400;

// The general conversions: each writes its field at `to`, which has room for the width and
// FIELD_ROOM more, and returns its end.
char* put_integer(char* to, std::int64_t value, int width);
char* put_fixed_general(char* to, double value, int width, int precision);
char* put_scientific_general(char* to, double value, int width, int precision);

inline char* put_fixed(char* to, double value, int width, int precision) {
    if (char* end = fixed_field_fast(to, value, width, precision)) return end;
    return put_fixed_general(to, value, width, precision);
}

inline char* put_scientific(char* to, double value, int width, int precision) {
    if (char* end = scientific_field_fast(to, value, width, precision)) return end;
    return put_scientific_general(to, value, width, precision);
}

// The same fields as strings, for messages and reports.
std::string int_text(std::int64_t value, int width = 0);                // "%*d"
std::string fixed_text(double value, int width = 0, int precision = 6); // "%*.*f"
std::string scientific_text(double value, int width, int precision);    // "%*.*E"

} // namespace peld
