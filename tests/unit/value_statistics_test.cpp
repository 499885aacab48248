// The statistics of a map's values from exact sums: cases whose exact mean and deviation are
// worked out by hand, where a running sum in double loses the small values beside the large.
#include "geometry/value_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace peld {
namespace {

value_statistics<double> exact_of(const std::vector<float>& values, std::size_t run = 5) {
    exact_value_sums sums;
    for (std::size_t first = 0; first < values.size(); first += run)
        sums.add(
            std::span<const float>(values).subspan(first, std::min(run, values.size() - first)));
    EXPECT_TRUE(sums.finite());
    EXPECT_EQ(sums.count(), static_cast<std::int64_t>(values.size()));
    return sums.rounded_to_double();
}

constexpr double TWO_66 = 73786976294838206464.0; // 2^66, a float

TEST(ExactValueSums, HandWorkedCases) {
    struct hand_case {
        std::vector<float> values;
        double minimum, maximum, mean, rms;
    };
    const hand_case cases[] = {
        // mean 5, deviations -3 -1 4 -1 0 2 -2 2 0 -1 2 -2: squares sum to 48 = 12 x 4.
        {{2, 4, 9, 4, 5, 7, 3, 7, 5, 4, 7, 3}, 2, 9, 5, 2},
        // 2^66 + 1 - 2^66 + 2 in a running double sum is 2: the mean would be 0.5. Exactly it is
        // 3/4; the variance (2 * 2^132 + 5) / 4 - 9/16 = 2^131 + 11/16, whose root rounds to
        // that of 2^131, 2^65 sqrt(2).
        {{static_cast<float>(TWO_66), 1, static_cast<float>(-TWO_66), 2},
         -TWO_66,
         TWO_66,
         0.75,
         std::sqrt(2.0) * 36893488147419103232.0},
        // The smallest subnormal float 2^-149 four times and 2^-148 four times: mean 1.5 x
        // 2^-149, deviation 0.5 x 2^-149.
        {{0x1p-149f, 0x1p-148f, 0x1p-149f, 0x1p-148f, 0x1p-149f, 0x1p-148f, 0x1p-149f, 0x1p-148f},
         0x1p-149,
         0x1p-148,
         0x1.8p-149,
         0x1p-150},
        // One third: mean 1/3 and rms sqrt(2)/3, each rounded once (sqrt(2.0) / 3 is a bit above).
        {{1, 0, 0}, 0, 1, 0x1.5555555555555p-2, 0x1.e2b7dddfefa66p-2},
        // Opposite values: mean exactly 0 (+0), rms their size.
        {{-2.5f, 2.5f, 2.5f, -2.5f}, -2.5, 2.5, 0, 2.5},
    };
    for (const hand_case& c : cases) {
        const value_statistics<double> s = exact_of(c.values);
        EXPECT_EQ(s.minimum, c.minimum);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.mean, c.mean) << c.values.size();
        EXPECT_FALSE(std::signbit(s.mean));
        EXPECT_EQ(s.rms, c.rms) << c.values.size();
    }
    // In float: 3/4 and 2^65 sqrt(2) rounded to float once.
    exact_value_sums sums;
    const std::vector<float> big = {static_cast<float>(TWO_66), 1, static_cast<float>(-TWO_66), 2};
    sums.add(big);
    const value_statistics<float> f = sums.rounded_to_float();
    EXPECT_EQ(f.mean, 0.75f);
    EXPECT_EQ(f.rms, static_cast<float>(std::sqrt(2.0)) * 36893488147419103232.0f);
}

TEST(ExactValueSums, NoOrderChangesAnyBit) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> value(-3.0f, 40.0f);
    std::vector<float> values(20000);
    for (float& v : values) v = value(random);
    values[77] = 1e30f, values[78] = -1e30f, values[79] = 1e-30f;
    const value_statistics<double> first = exact_of(values, 16384);
    for (const std::size_t run : {1u, 7u, 1000u}) {
        std::shuffle(values.begin(), values.end(), random);
        const value_statistics<double> again = exact_of(values, run);
        EXPECT_EQ(again.mean, first.mean);
        EXPECT_EQ(again.rms, first.rms);
        EXPECT_EQ(again.minimum, first.minimum);
        EXPECT_EQ(again.maximum, first.maximum);
    }
}

TEST(ExactValueSums, AZeroExtremeHasTheSignOfTheFirstZero) {
    // As a running minimum and maximum keep the first of equal values.
    const value_statistics<double> below = exact_of({-1, -0.0f, 0.0f, -3}, 1);
    EXPECT_EQ(below.maximum, 0.0);
    EXPECT_TRUE(std::signbit(below.maximum));
    const value_statistics<double> above = exact_of({4, 0.0f, 2, -0.0f, 1, 2, 3, 4, 5, 6}, 2);
    EXPECT_EQ(above.minimum, 0.0);
    EXPECT_FALSE(std::signbit(above.minimum));
}

TEST(ExactValueSums, PartsTakenApartAndJoinedGiveTheWhole) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-5.0f, 30.0f);
    std::vector<float> values(30000);
    for (float& v : values) v = value(random);
    values[4000] = -0.0f, values[9000] = 0.0f, values[12] = 1e-9f;
    for (float& v : values)
        if (v < 0) v = std::fabs(v) + 0.0f; // all >= 0: the minimum is the first zero, -0
    values[4000] = -0.0f;
    const value_statistics<double> whole = exact_of(values, 4096);
    // Runs of 1000 summed in two parts, the later runs first, then joined.
    exact_value_sums even, odd;
    for (std::size_t first = values.size(); first > 0;) {
        first -= 1000;
        const std::span<const float> run(values.data() + first, 1000);
        ((first / 1000) % 2 == 0 ? even : odd).add(run, static_cast<std::int64_t>(first));
    }
    even.merge(odd);
    EXPECT_EQ(even.count(), 30000);
    const value_statistics<double> joined = even.rounded_to_double();
    EXPECT_EQ(joined.mean, whole.mean);
    EXPECT_EQ(joined.rms, whole.rms);
    EXPECT_EQ(joined.maximum, whole.maximum);
    EXPECT_EQ(joined.minimum, 0.0);
    EXPECT_TRUE(std::signbit(joined.minimum));
    EXPECT_TRUE(std::signbit(whole.minimum));
}

TEST(ExactValueSums, AnInfinityOrNaNIsNoFiniteSum) {
    for (const float special :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        exact_value_sums sums;
        const std::vector<float> values = {1, 2, special, 3};
        sums.add(values);
        EXPECT_FALSE(sums.finite());
    }
}

} // namespace
} // namespace peld
