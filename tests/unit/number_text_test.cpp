// Numbers as the report and the peak table write them: printf's fixed decimals, but no minus
// sign on a value that rounds to zero, and the shortest text that reads back as the value.
#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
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

} // namespace
} // namespace peld
