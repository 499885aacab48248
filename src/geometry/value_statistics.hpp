#pragma once
// The minimum, maximum, mean and root-mean-square deviation of a map's values, as the CCP4 header,
// the peak table and the report give them.
//
// The sums are exact, so they do not depend on the order of the values: a finite float is an
// integer mantissa M (24 bits) times 2^(e - 150) for its biased exponent e, and its square is M^2
// times 2^(2e - 300). A block of values of like sizes is summed in a fixed point that doubles
// hold exactly; a value far smaller than the rest of its block, in one of its own, and the
// smallest add M and M^2 to counters kept by exponent. The mean and the rms are worked out from
// those sums in whole numbers and rounded once, so they are the correctly rounded values of the
// exact mean and of the square root of the exact variance.
//
// A map holding an infinity or a NaN has no such mean; there the statistics are those of a
// running sum in double, in the order of the values, which is what such maps have always got.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace peld {

// The ways the sums can be taken: the portable loops, two doubles to a register (SSE2, part of
// every x86-64 processor), four (AVX2 with fused multiply-adds) or eight (AVX-512). The sums
// are exact, so every way gives the same bits; the fastest this processor has is the one used.
enum class summing_path { portable, sse2, avx2, avx512 };
bool summing_path_available(summing_path path);

// The statistics in the precision of their reader: float for the CCP4 header, double elsewhere.
template <typename real>
struct value_statistics {
    real minimum, maximum, mean, rms;
};

class exact_value_sums {
  public:
    // Takes the values after those added before; only the sign of a minimum or maximum that is
    // zero depends on the order (the first zero's, as a running minimum keeps it).
    void add(std::span<const float> values) { add(values, count_); }
    // The same for values whose first is value `position` of the whole sequence, for sums
    // taken in parts (on several threads) and joined with merge().
    void add(std::span<const float> values, std::int64_t position);
    // The same by a given way, which must be available: for the tests, which compare them.
    void add(std::span<const float> values, std::int64_t position, summing_path path);
    // Joins the sums of other values of the same sequence.
    void merge(const exact_value_sums& other);

    std::int64_t count() const { return count_; }
    // No infinity and no NaN among the values: the exact statistics hold.
    bool finite() const { return finite_; }

    // The statistics of finite values, each correctly rounded; count() must be positive.
    value_statistics<float> rounded_to_float() const;
    value_statistics<double> rounded_to_double() const;

  private:
    template <typename real>
    value_statistics<real> rounded() const;

    static constexpr std::size_t LANES = 4; // counters kept four times over, for speed
    static constexpr std::size_t EXPONENTS = 256;

    std::int64_t count_ = 0;
    bool finite_ = true;
    bool min_set_ = false, first_zero_known_ = false;
    float min_ = 0, max_ = 0, first_zero_ = 0;
    std::int64_t first_zero_position_ = 0;
    // The most values a lane takes before its squares are carried over: a squared mantissa is
    // below 2^48, so 2^15 of them stay below 2^63.
    static constexpr std::int64_t LANE_VALUES = std::int64_t{1} << 15;

    void add_by(summing_path path, std::span<const float> values, std::int64_t position);
    void carry_squares();
    void carry_fixed(); // the fixed-point sums by top into the whole ones
    // The sums of a block of finite values whose greatest |value| has the bits `largest` and
    // least nonzero one `smallest_less_one` + 1.
    void sum_block(summing_path path, const float* v, std::size_t size, std::uint32_t largest,
                   std::uint32_t smallest_less_one);
    void settle_zero(); // a zero minimum or maximum with the first zero's sign
    // One value into the counters by exponent, in lane `lane`.
    void count_value(std::size_t lane, float value);

    // The sums of the values that fit the fixed point of their block (sum_block says how), as whole
    // numbers in units of 2^-149 and, for the squares, 2^-298: 32 bits a limb, lowest first.
    std::vector<std::uint32_t> fixed_positive_, fixed_negative_;
    std::vector<std::uint32_t> fixed_squares_, fixed_squares_negative_;
    // The fixed-point sums of blocks not yet carried into those, by the block's top t (every
    // |value| below 2^t, for t from TOP_LEAST on), in units of 2^(t - 43) for the values and,
    // for the squares' two parts, of 2^(2t - 44) and 2^(2t - 86). A block of BLOCK values adds
    // less than 2^55 to each, so CARRY_BLOCKS of them stay below 2^63.
    static constexpr int TOP_LEAST = -106, TOP_MOST = 128;
    static constexpr std::size_t TOPS = TOP_MOST - TOP_LEAST + 1;
    static constexpr int CARRY_BLOCKS = 255;
    std::int64_t fixed_values_[TOPS]{}, fixed_high_[TOPS]{}, fixed_low_[TOPS]{};
    int blocks_since_carry_ = 0;

    // By lane and biased exponent: the sum of the signed mantissas (below 2^24 each, so no sum
    // overflows for any map) and of the squared mantissas since the last carry; by exponent, the
    // squares carried, in two words of 64 bits.
    std::int64_t mantissas_[LANES][EXPONENTS]{};
    std::uint64_t squares_[LANES][EXPONENTS]{};
    std::uint64_t squares_high_[EXPONENTS]{};
    std::uint64_t squares_low_[EXPONENTS]{};
    std::int64_t since_carry_ = 0; // values per lane
};

// The running sums in double, in the order of the values: the first pass sums the values, the
// second the squares of their deviations from the first pass's mean.
struct ordered_value_sums {
    std::int64_t count = 0;
    double minimum, maximum, sum = 0.0;
    double squares = 0.0;
    ordered_value_sums();

    void add_values(std::span<const float> values);
    double mean() const { return sum / static_cast<double>(count); }
    void add_squares(std::span<const float> values, double mean);
    // count must be positive.
    value_statistics<double> statistics() const;
};

} // namespace peld
