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
#include <type_traits>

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
    // Added to 2^52, a value below 2^52 is rounded to an integer once, by the addition itself,
    // which leaves the integer in the low bits of the sum: no conversion on the way to the digits.
    constexpr double SHIFTER = 0x1p52;
    const double biased = scaled + SHIFTER;
    const double integer = biased - SHIFTER;                    // exact
    const double from_half = std::fabs(scaled - integer) - 0.5; // exact, at most 0
    const double margin = scaled * 0x1p-50 + 0x1p-60;
    if (from_half >= -margin) return -1;
    return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(biased) -
                                     std::bit_cast<std::uint64_t>(SHIFTER));
}

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930"
    "31323334353637383940414243444546474849505152535455565758596061"
    "62636465666768697071727374757677787980818283848586878889909192"
    "93949596979899";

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

// The four digits of every number below 10000, zeros in front: one load and one store write four
// digits of a field.
struct digit_quads {
    char digits[4 * 10000];
};
inline constexpr digit_quads DIGIT_QUADS = [] {
    digit_quads table{};
    for (int n = 0; n < 10000; ++n) {
        table.digits[4 * n] = static_cast<char>('0' + n / 1000);
        table.digits[4 * n + 1] = static_cast<char>('0' + n / 100 % 10);
        table.digits[4 * n + 2] = static_cast<char>('0' + n / 10 % 10);
        table.digits[4 * n + 3] = static_cast<char>('0' + n % 10);
    }
    return table;
}();

// Writes exactly COUNT digits of `n` (zeros in front) to end just before `end`: four at a time
// from the table, the first group split off by a division by a constant. Three digits are a
// four-digit group whose leading 0 lands in the place before them, which the caller writes
// afterwards.
template <int COUNT>
inline void put_digits(char* end, std::uint32_t n) {
    if constexpr (COUNT == 1) {
        end[-1] = static_cast<char>('0' + n);
    } else if constexpr (COUNT == 2) {
        std::memcpy(end - 2, DIGIT_PAIRS + 2 * n, 2);
    } else if constexpr (COUNT <= 4) {
        std::memcpy(end - 4, DIGIT_QUADS.digits + 4 * n, 4);
    } else {
        const std::uint32_t high = n / 10000;
        put_digits<4>(end, n - high * 10000);
        put_digits<COUNT - 4>(end - 4, high);
    }
}

// fixed_field_fast with its precision fixed, so that every division is by a constant. Values
// below 100 in a field with room for a sign and two digits, nearly all that the writers meet,
// take a path without branches that depend on the value: two whole digits are always written,
// and the place before the number, the tens digit's when it is 0, gets the sign or a blank.
template <int P>
inline char* fixed_exact(char* to, double value, int width) {
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * POWERS_OF_TEN[P];
    if (!(scaled < SCALED_LIMIT)) return nullptr; // also infinity and NaN
    const std::int64_t rounded = nearest_integer(scaled);
    if (rounded < 0) return nullptr;

    const auto n = static_cast<std::uint64_t>(rounded);
    constexpr std::uint64_t UNIT = INTEGER_POWERS_OF_TEN[P];
    constexpr int POINT_AND_FRACTION = P > 0 ? P + 1 : 0;
    const bool negative = std::signbit(value); // printf keeps the sign of -0.0 and of -0.0001
    blank_field(to, width);
    if (n < 100 * UNIT && width >= POINT_AND_FRACTION + 3) {
        // Below 100 the scaled integer fits 32 bits for up to 7 decimals: shorter divisions.
        using word = std::conditional_t<100 * UNIT <= 0xffffffffu, std::uint32_t, std::uint64_t>;
        const auto digits = static_cast<word>(n);
        const auto whole = static_cast<std::uint32_t>(digits / static_cast<word>(UNIT));
        char* const end = to + width;
        char* at = end;
        if constexpr (P > 0) {
            put_digits<P>(at, static_cast<std::uint32_t>(digits - whole * static_cast<word>(UNIT)));
            at -= P;
            *--at = '.';
        }
        std::memcpy(at - 2, DIGIT_PAIRS + 2 * whole, 2);
        at[whole >= 10 ? -3 : -2] = negative ? '-' : ' ';
        return end;
    }
    const std::uint64_t whole = n / UNIT;
    const auto fraction = static_cast<std::uint32_t>(n - whole * UNIT);
    const int length = (negative ? 1 : 0) + digit_count(whole) + POINT_AND_FRACTION;
    char* const end = to + (width > length ? width : length);
    char* at = end;
    if constexpr (P > 0) {
        put_digits<P>(at, fraction);
        at -= P;
        *--at = '.';
    }
    at = whole_number_before(at, whole);
    if (negative) *--at = '-';
    return end;
}

// scientific_field_fast with its precision fixed. The exponent of the first digit comes from
// the binary exponent, exact or one too small: the value is scaled for both and the one whose
// result lies below 10^(P+1) is taken, without a branch. The scaled value then must lie in
// [10^P, 10^(P+1)). A mantissa that rounds up to 10^(P+1) is 10^P with the next exponent, as
// printf writes 9.99996 as 1.0000E+01; the few values that lie across a decade from their scaled
// value come out the same on either side, which the bounds below keep true.
template <int P>
inline char* scientific_exact(char* to, double value, int width) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-13 && magnitude < 1e15)) return nullptr; // also 0, infinity and NaN
    const auto binary_exponent =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    // floor(binary_exponent * log10(2)): the first digit's decimal exponent or one below it.
    int exponent = (binary_exponent * 78913) >> 18;
    constexpr double LOW = POWERS_OF_TEN[P], HIGH = POWERS_OF_TEN[P + 1];
    const int shift = P - exponent; // within -15 ... 14 + P for the magnitudes let in above
    double scaled = 0;
    if (shift >= 1) {
        const double at_estimate = magnitude * POWERS_OF_TEN[shift];
        const double one_above = magnitude * POWERS_OF_TEN[shift - 1];
        const bool above = !(at_estimate < HIGH);
        // A select by mask: compilers make a jump of `above ? one_above : at_estimate`, and
        // which way it goes depends on the value.
        const std::uint64_t take_above = 0 - static_cast<std::uint64_t>(above);
        scaled = std::bit_cast<double>((std::bit_cast<std::uint64_t>(one_above) & take_above) |
                                       (std::bit_cast<std::uint64_t>(at_estimate) & ~take_above));
        exponent += above ? 1 : 0;
        if (!(scaled < HIGH)) return nullptr;
    } else {
        scaled = magnitude / POWERS_OF_TEN[-shift];
        if (!(scaled < HIGH)) {
            ++exponent;
            scaled = magnitude / POWERS_OF_TEN[1 - shift];
            if (!(scaled < HIGH)) return nullptr;
        }
    }
    if (!(scaled >= LOW)) return nullptr;
    const std::int64_t rounded = nearest_integer(scaled);
    if (rounded < 0) return nullptr;
    auto n = static_cast<std::uint32_t>(rounded);
    constexpr auto UNIT = static_cast<std::uint32_t>(INTEGER_POWERS_OF_TEN[P]);
    if (n == 10 * UNIT) {
        n = UNIT;
        ++exponent;
    }
    const std::uint32_t first = n / UNIT;

    const bool negative = std::signbit(value);
    // Sign, first digit, point and digits, "E", the exponent's sign and its two digits.
    constexpr int UNSIGNED_LENGTH = 1 + (P > 0 ? P + 1 : 0) + 4;
    const int length = (negative ? 1 : 0) + UNSIGNED_LENGTH;
    char* const end = to + (width > length ? width : length);
    blank_field(to, width);
    put_digits<2>(end, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent));
    char* at = end - 2;
    *--at = exponent < 0 ? '-' : '+';
    *--at = 'E';
    if constexpr (P > 0) {
        put_digits<P>(at, n - first * UNIT);
        at -= P;
        *--at = '.';
    }
    *--at = static_cast<char>('0' + first);
    if (width > UNSIGNED_LENGTH)
        at[-1] = negative ? '-' : ' '; // the place before the number is in the field
    else if (negative)
        at[-1] = '-';
    return end;
}

} // namespace decimal_detail

// printf's "%*.*f" of `value` written at `to`, which has room for the field and 30 characters
// more; returns the end, or nullptr (nothing written) when the general conversion must do it.
inline char* fixed_field_fast(char* to, double value, int width, int precision) {
    using namespace decimal_detail;
    switch (precision) {
    case 0:
        return fixed_exact<0>(to, value, width);
    case 1:
        return fixed_exact<1>(to, value, width);
    case 2:
        return fixed_exact<2>(to, value, width);
    case 3:
        return fixed_exact<3>(to, value, width);
    case 4:
        return fixed_exact<4>(to, value, width);
    case 5:
        return fixed_exact<5>(to, value, width);
    case 6:
        return fixed_exact<6>(to, value, width);
    case 7:
        return fixed_exact<7>(to, value, width);
    case 8:
        return fixed_exact<8>(to, value, width);
    default:
        return nullptr;
    }
}

// printf's "%*.*E" of `value`, as fixed_field_fast.
inline char* scientific_field_fast(char* to, double value, int width, int precision) {
    using namespace decimal_detail;
    switch (precision) {
    case 0:
        return scientific_exact<0>(to, value, width);
    case 1:
        return scientific_exact<1>(to, value, width);
    case 2:
        return scientific_exact<2>(to, value, width);
    case 3:
        return scientific_exact<3>(to, value, width);
    case 4:
        return scientific_exact<4>(to, value, width);
    case 5:
        return scientific_exact<5>(to, value, width);
    case 6:
        return scientific_exact<6>(to, value, width);
    case 7:
        return scientific_exact<7>(to, value, width);
    case 8:
        return scientific_exact<8>(to, value, width);
    default:
        return nullptr;
    }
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

// put_fixed with the precision fixed, for loops that write many fields of one precision.
template <int P>
inline char* put_fixed_of(char* to, double value, int width) {
    static_assert(P >= 0 && P <= FAST_PRECISION_MAX);
    if (char* end = decimal_detail::fixed_exact<P>(to, value, width)) return end;
    return put_fixed_general(to, value, width, P);
}

inline char* put_scientific(char* to, double value, int width, int precision) {
    if (char* end = scientific_field_fast(to, value, width, precision)) return end;
    return put_scientific_general(to, value, width, precision);
}

// put_scientific with the precision fixed, for loops that write many fields of one precision.
template <int P>
inline char* put_scientific_of(char* to, double value, int width) {
    static_assert(P >= 0 && P <= FAST_PRECISION_MAX);
    if (char* end = decimal_detail::scientific_exact<P>(to, value, width)) return end;
    return put_scientific_general(to, value, width, P);
}

// The same fields as strings, for messages and reports.
std::string int_text(std::int64_t value, int width = 0);                // "%*d"
std::string fixed_text(double value, int width = 0, int precision = 6); // "%*.*f"
std::string scientific_text(double value, int width, int precision);    // "%*.*E"

} // namespace peld
