// Numbers as the report and the peak table write them: printf's fixed decimals, but no minus
// sign on a value that rounds to zero, and the shortest text that reads back as the value; and
// the fast "%*.*f" and "%*.*E" fields of the writers against snprintf.
#include "text/number_text.hpp"
#include "text/printf_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace peld {
namespace {

TEST(NumberText, FixedDropsTheSignOfAValueThatRoundsToZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct fixed_case {
        double value;
        int width, precision;
        std::string text;
    };
    const fixed_case cases[] = {
        {-0.000004, 0, 5, "0.00000"},  // rounds to zero
        {-0.000005, 0, 5, "-0.00001"}, // -0.0000050000000000000004 as a double: away from zero
        {-0.0, 0, 2, "0.00"},
        {-0.4, 0, 0, "0"},
        {-0.6, 0, 0, "-1"},
        {-1.25, 0, 1, "-1.2"}, // the double's exact value is a half: to even
        {12.3456789, 0, 4, "12.3457"},
        {-0.00001, 9, 5, " -0.00001"},
        {-0.000001, 9, 5, "  0.00000"},
        {3.5, 2, 3, "3.500"}, // wider than the field
        {1e20, 0, 1, "100000000000000000000.0"},
        {inf, 6, 2, "   inf"},
        {-inf, 0, 2, "-inf"},
    };
    for (const fixed_case& c : cases) {
        EXPECT_EQ(fixed_unsigned_zero(c.value, c.width, c.precision), c.text) << c.value;
        if (c.width != 0) continue;
        std::string out = "x=";
        append_fixed_unsigned_zero(out, c.value, c.precision);
        EXPECT_EQ(out, "x=" + c.text) << c.value;
    }
}

TEST(NumberText, ShortestReadsBackAsTheValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1, "1"},        {2.5, "2.5"},    {0.1, "0.1"},
                 {1e-7, "1e-07"}, {3e21, "3e+21"}, {1.0 / 3, "0.3333333333333333"},
                 {-0.0, "-0"}};
    for (const auto& c : cases) EXPECT_EQ(shortest_text(c.value), c.text) << c.value;
}

// --- The fast "%*.*f" and "%*.*E" conversions against the C library's snprintf on millions of
// values: random values of every magnitude the writers meet, exact halves and their neighbours, the
// values next to powers of ten, signed zeros, tiny negatives, infinities and NaN. Wherever the
// fast path answers it must write snprintf's bytes; it must answer for nearly every ordinary value.

enum class conversion { fixed, scientific };

struct checker {
    conversion kind;
    long answered = 0, declined = 0;

    // Checks one value at one width and precision; false (with a message) on a difference.
    ::testing::AssertionResult operator()(double value, int width, int precision) {
        char expected[512];
        std::snprintf(expected, sizeof expected, kind == conversion::fixed ? "%*.*f" : "%*.*E",
                      width, precision, value);
        // The field, with guard bytes before it that no conversion may touch.
        constexpr std::size_t GUARD = 16;
        char buffer[GUARD + 512];
        std::memset(buffer, '#', sizeof buffer);
        char* const field = buffer + GUARD;
        char* end = kind == conversion::fixed
                        ? fixed_field_fast(field, value, width, precision)
                        : scientific_field_fast(field, value, width, precision);
        if (std::string(buffer, GUARD) != std::string(GUARD, '#'))
            return ::testing::AssertionFailure()
                   << "wrote before the field: value " << value << " width " << width
                   << " precision " << precision;
        if (end == nullptr) {
            ++declined;
            if (field[0] != '#') return ::testing::AssertionFailure() << "declined but wrote";
            return ::testing::AssertionSuccess();
        }
        ++answered;
        const std::string got(field, end);
        if (got == expected) return ::testing::AssertionSuccess();
        char exact[64];
        std::snprintf(exact, sizeof exact, "%a", value);
        return ::testing::AssertionFailure()
               << "value " << exact << " width " << width << " precision " << precision
               << ": got \"" << got << "\", printf \"" << expected << '"';
    }
};

// A value and its float-spaced and double-spaced neighbours.
template <typename check_one>
void around(double value, check_one&& check) {
    check(value);
    check(std::nextafter(value, 0.0));
    check(std::nextafter(value, 2 * value + 1));
    const auto single = static_cast<float>(value);
    check(single);
    check(std::nextafter(single, 0.0f));
    check(std::nextafter(single, 2 * single + 1));
}

constexpr conversion BOTH[] = {conversion::fixed, conversion::scientific};

TEST(DecimalFields, RandomValuesOfEveryMagnitudeMatchPrintf) {
    for (const conversion kind : BOTH) {
        checker check{kind}, ordinary{kind};
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        std::uniform_int_distribution<int> exponent(-16, 16), usual_exponent(-8, 5);
        std::uniform_int_distribution<std::uint64_t> bits;
        for (int n = 0; n < 1'000'000; ++n) {
            const int precision = n % (FAST_PRECISION_MAX + 1);
            const double sign = n % 2 ? -1.0 : 1.0;
            double v = sign * mantissa(random) * std::pow(10.0, exponent(random));
            if (n % 5 == 0) v = static_cast<float>(v) * 2.5; // a float map value times a scale
            ASSERT_TRUE(check(v, precision + 6, precision));
            // Densities and coordinates as the writers meet them: nearly all take the fast path.
            ASSERT_TRUE(ordinary(sign * mantissa(random) * std::pow(10.0, usual_exponent(random)),
                                 15, precision));
            // Any bit pattern at all, NaNs and infinities included.
            if (n % 16 == 0) {
                ASSERT_TRUE(check(std::bit_cast<double>(bits(random)), 15, precision));
            }
        }
        EXPECT_GT(ordinary.answered, 999'000) << "the fast path declines too often";
    }
}

TEST(DecimalFields, ExactHalvesAndTheirNeighboursMatchPrintf) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> digits(0, 99'999'999);
    for (const conversion kind : BOTH) {
        checker check{kind};
        for (int precision = 0; precision <= FAST_PRECISION_MAX; ++precision) {
            for (int n = 0; n < 20'000; ++n) {
                // (k + 0.5) / 10^p: the exact halves of the fixed conversion where they are
                // representable, and the nearest doubles where not.
                const double k = static_cast<double>(digits(random) % (n % 2 ? 1000 : 100'000'000));
                const double half = (k + 0.5) / std::pow(10.0, precision);
                around(half, [&](double v) { ASSERT_TRUE(check(v, 0, precision)); });
                around(-half, [&](double v) { ASSERT_TRUE(check(v, 13, precision)); });
                // The same halves at the mantissa's last digit, at any decade.
                const double mantissa_half = (static_cast<double>(digits(random) % 100'000) + 0.5) *
                                             std::pow(10.0, (n % 21) - 10 - precision);
                around(mantissa_half, [&](double v) { ASSERT_TRUE(check(v, 15, precision)); });
            }
            // Small binary fractions: many of them are exact halves.
            for (int m = 0; m < 4096; ++m)
                around(m / 512.0, [&](double v) { ASSERT_TRUE(check(v, 8, precision)); });
        }
    }
}

TEST(DecimalFields, PowersOfTenAndMantissaCarriesMatchPrintf) {
    for (const conversion kind : BOTH) {
        checker check{kind};
        for (int precision = 0; precision <= FAST_PRECISION_MAX; ++precision) {
            for (int e = -20; e <= 20; ++e) {
                const double decade = std::pow(10.0, e);
                // The decade itself, and the largest mantissa just below and just at its carry:
                // 9.9999499..., 9.99995 (rounds up to the next decade) for precision 4.
                const double carry = (10.0 - 0.5 * std::pow(10.0, -precision)) * decade;
                for (const double v : {decade, carry, 9.99999999999 * decade, 0.5 * decade}) {
                    around(v, [&](double x) { ASSERT_TRUE(check(x, 13, precision)); });
                    around(-v, [&](double x) { ASSERT_TRUE(check(x, 0, precision)); });
                }
            }
        }
    }
}

// The fields as the writers ask for them: the ASCII dump's "%*.*f" with width precision + 6, the
// Marching Cubes file's "%15.8f" and the XD grid's "%13.4E", on values of the size of densities
// and of interpolated densities, signs mixed.
TEST(DecimalFields, TheWritersFieldsMatchPrintfOnDensities) {
    std::mt19937_64 random(31337);
    std::uniform_real_distribution<double> density(-120.0, 120.0);
    std::uniform_int_distribution<int> decade(-9, 2);
    checker ascii{conversion::fixed}, march{conversion::fixed}, xd{conversion::scientific};
    for (int n = 0; n < 1'000'000; ++n) {
        const double v =
            n % 3 == 0 ? density(random) : density(random) / 120.0 * std::pow(10.0, decade(random));
        const int precision = n % 7; // the dump's precisions, 0 to 6
        ASSERT_TRUE(ascii(static_cast<float>(v) * 2.5, precision + 6, precision));
        ASSERT_TRUE(march(v, 15, 8));
        ASSERT_TRUE(xd(v, 13, 4));
    }
    EXPECT_GT(ascii.answered, 999'000);
    EXPECT_GT(march.answered, 999'000);
    EXPECT_GT(xd.answered, 999'000);
}

// Where a field's layout changes: whole parts of one, two and three digits (9.99..., 10, 99.99...,
// 100 and what rounds up to them) at every precision, in fields from too narrow to roomy, and
// mantissas in fields just narrower and wider than the number.
TEST(DecimalFields, DigitCountsAndFieldWidthsAtTheirEdgesMatchPrintf) {
    checker fixed{conversion::fixed}, scientific{conversion::scientific};
    for (int precision = 0; precision <= FAST_PRECISION_MAX; ++precision) {
        const double half_unit = 0.5 * std::pow(10.0, -precision);
        for (const double edge : {1.0, 10.0, 100.0, 1000.0}) {
            for (const double v : {edge, edge - half_unit, edge - 2 * half_unit, edge + half_unit,
                                   edge - 3 * half_unit, 0.0, half_unit}) {
                for (int width = 0; width <= precision + 9; ++width) {
                    around(v, [&](double x) { ASSERT_TRUE(fixed(x, width, precision)); });
                    around(-v, [&](double x) { ASSERT_TRUE(fixed(x, width, precision)); });
                    around(v, [&](double x) { ASSERT_TRUE(scientific(x, width, precision)); });
                    around(-v, [&](double x) { ASSERT_TRUE(scientific(x, width, precision)); });
                }
            }
        }
    }
}

TEST(DecimalFields, SignedZerosTinyNegativesAndSpecialValuesMatchPrintf) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0,
                               -0.0,
                               -1e-4,
                               -4e-9,
                               -5.1e-11,
                               1e-300,
                               -1e-300,
                               5e-324,
                               -5e-324,
                               inf,
                               -inf,
                               std::nan(""),
                               -std::nan(""),
                               1e13,
                               -99999999999999.0,
                               1e14,
                               1e15,
                               1e300,
                               std::numeric_limits<double>::max()};
    for (const conversion kind : BOTH) {
        checker check{kind};
        for (const double v : specials)
            for (int precision = 0; precision <= FAST_PRECISION_MAX; ++precision)
                for (const int width : {0, 1, 6, 15, 30}) ASSERT_TRUE(check(v, width, precision));
    }
    // The fast path itself writes the sign printf keeps on a negative value that rounds to 0.
    char field[64];
    char* end = fixed_field_fast(field, -0.0001, 8, 3);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(field, end), "  -0.000");
    end = fixed_field_fast(field, -0.0, 0, 2);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(field, end), "-0.00");
}

} // namespace
} // namespace peld
