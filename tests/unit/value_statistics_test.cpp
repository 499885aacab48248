// The statistics of a map's values from exact sums: cases whose exact mean and deviation are
// worked out by hand, where a running sum in double loses the small values beside the large.
#include "geometry/value_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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

// The values of each hard case: the sums are exact, so every way of taking them available on this
// processor gives the portable loops' statistics bit for bit, whatever the runs they come in.
std::vector<std::vector<float>> hard_cases() {
    std::mt19937 random(2027);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    std::vector<std::vector<float>> cases;
    const auto values = [&](std::size_t n, const auto& make) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = make(i);
        cases.push_back(std::move(v));
    };
    // Noise, in a count that fills no register evenly; and over enough blocks that the sums by
    // block are carried several times.
    values(100003, [&](std::size_t) { return normal(random); });
    values(700001, [&](std::size_t) { return normal(random) * 1e5f; });
    // Sizes from 1e30 to 1e-30 side by side: no fixed point holds a block of them.
    values(9001, [&](std::size_t i) {
        const float v = normal(random);
        return i % 3 == 0 ? v * 1e30f : i % 3 == 1 ? v * 1e-30f : v;
    });
    // Subnormal floats only, from random bits; and beside the least normal ones.
    values(5000, [&](std::size_t) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x807FFFFFu);
    });
    values(5000, [&](std::size_t i) {
        const auto bits = static_cast<std::uint32_t>(random()) & 0x80FFFFFFu;
        return i % 7 == 0 ? std::numeric_limits<float>::min() * 3 : std::bit_cast<float>(bits);
    });
    // Sizes about 2^-106, where the fixed point reaches the least subnormal.
    values(6000, [&](std::size_t i) { return std::ldexp(normal(random), -104 - int(i % 5)); });
    // Zeros of both signs among values, and blocks of zeros only.
    values(8192, [&](std::size_t i) {
        return i < 2048 ? (i % 2 == 0 ? -0.0f : 0.0f) : i % 3 == 0 ? -0.0f : normal(random);
    });
    // Small values that are whole multiples of the block's unit, far below its largest; and
    // small ones that are not, which spoil the block's fixed point.
    values(8192, [&](std::size_t i) {
        return i % 100 == 0 ? std::ldexp(float(i % 7 + 1), -30) : std::round(normal(random) * 64);
    });
    values(8192, [&](std::size_t i) { return i % 100 == 0 ? 1e-9f * normal(random) : 1.0f; });
    // The largest floats.
    values(4099, [&](std::size_t i) {
        return i % 2 == 0 ? std::numeric_limits<float>::max() * (i % 4 == 0 ? 1 : -1)
                          : normal(random);
    });
    return cases;
}

value_statistics<double> sums_by(summing_path path, const std::vector<float>& values,
                                 std::size_t run, std::size_t offset = 0) {
    exact_value_sums sums;
    for (std::size_t first = offset; first < values.size(); first += run) {
        const std::size_t size = std::min(run, values.size() - first);
        sums.add(std::span<const float>(values).subspan(first, size),
                 static_cast<std::int64_t>(first), path);
    }
    // The first values, unaligned, last.
    if (offset > 0) sums.add(std::span<const float>(values).first(offset), 0, path);
    EXPECT_TRUE(sums.finite());
    return sums.rounded_to_double();
}

void expect_same_bits(const value_statistics<double>& a, const value_statistics<double>& b) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.minimum), std::bit_cast<std::uint64_t>(b.minimum));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.maximum), std::bit_cast<std::uint64_t>(b.maximum));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.mean), std::bit_cast<std::uint64_t>(b.mean));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.rms), std::bit_cast<std::uint64_t>(b.rms));
}

TEST(ExactValueSums, EveryWayGivesThePortableBits) {
    ASSERT_TRUE(summing_path_available(summing_path::portable));
    const std::vector<std::vector<float>> cases = hard_cases();
    for (const summing_path path : {summing_path::sse2, summing_path::avx2, summing_path::avx512}) {
        if (!summing_path_available(path)) continue;
        SCOPED_TRACE(static_cast<int>(path));
        for (std::size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE(c);
            const value_statistics<double> portable =
                sums_by(summing_path::portable, cases[c], 16384);
            for (const std::size_t run : {std::size_t{16384}, std::size_t{37}, std::size_t{100000}})
                expect_same_bits(sums_by(path, cases[c], run), portable);
            expect_same_bits(sums_by(path, cases[c], 2051, 3), portable);
        }
    }
}

// Blocks of the largest values of one binade, whose fixed-point sums come nearest their bounds:
// n copies of c have mean c and deviation 0; c and -c in turn mean 0 and deviation c.
TEST(ExactValueSums, BlocksAtTheirLargestStayExact) {
    for (const float c : {0x1.fffffep+3f, -0x1.fffffep+100f, 0x1.fffffep-90f, 0x1p+7f}) {
        const std::vector<float> same(600000, c);
        std::vector<float> turns(600000, c);
        for (std::size_t i = 1; i < turns.size(); i += 2) turns[i] = -c;
        for (summing_path path : {summing_path::portable, summing_path::sse2, summing_path::avx2,
                                  summing_path::avx512}) {
            if (!summing_path_available(path)) continue;
            const value_statistics<double> s = sums_by(path, same, 100000);
            EXPECT_EQ(s.mean, c);
            EXPECT_EQ(s.rms, 0.0);
            const value_statistics<double> t = sums_by(path, turns, 100000);
            EXPECT_EQ(t.mean, 0.0);
            EXPECT_EQ(t.rms, std::fabs(c));
        }
    }
}

// A block's fixed point holds its values down to 2^-20 of its top; one just below, with its last
// bit set, is a finer multiple and must be summed apart. 1023 copies of L and one s: the sum
// 1023 L + s has 53 bits, so the mean (1023 L + s) / 1024 is exact in double.
TEST(ExactValueSums, AValueJustBelowTheFixedPointCountsInFull) {
    for (const auto& [large, small] :
         {std::pair{1.0f, 0x1.000002p-20f}, std::pair{-0x1p100f, -0x1.000002p79f}}) {
        std::vector<float> values(1024, large);
        values[517] = small;
        const double mean = (1023.0 * large + small) / 1024.0;
        for (summing_path path : {summing_path::portable, summing_path::sse2, summing_path::avx2,
                                  summing_path::avx512}) {
            if (!summing_path_available(path)) continue;
            for (const std::size_t run : {std::size_t{1024}, std::size_t{37}})
                EXPECT_EQ(sums_by(path, values, run).mean, mean)
                    << static_cast<int>(path) << " " << run;
        }
    }
}

TEST(ExactValueSums, AnInfinityOrNaNIsNoFiniteSum) {
    for (const float special :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        exact_value_sums sums;
        const std::vector<float> values = {1, 2, special, 3};
        sums.add(values);
        EXPECT_FALSE(sums.finite());
    }
    // At every place of a register and of a block's end, by every way.
    for (summing_path path :
         {summing_path::portable, summing_path::sse2, summing_path::avx2, summing_path::avx512}) {
        if (!summing_path_available(path)) continue;
        for (const float special :
             {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
              std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
            for (std::size_t at = 0; at < 40; ++at) {
                std::vector<float> values(2048 + 40, 1.5f);
                values[at % 2 == 0 ? at : 2048 + at] = special;
                exact_value_sums sums;
                sums.add(values, 0, path);
                EXPECT_FALSE(sums.finite()) << static_cast<int>(path) << " " << at;
            }
    }
}

} // namespace
} // namespace peld
