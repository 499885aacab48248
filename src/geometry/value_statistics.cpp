#include "geometry/value_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

// The fixed-point sums in SSE2, part of every x86-64 processor; -DPELD_STATISTICS_SSE2=0
// chooses the portable loop, which the compiler does not vectorise.
#ifndef PELD_STATISTICS_SSE2
#if defined(__SSE2__) && defined(__x86_64__)
#define PELD_STATISTICS_SSE2 1
#else
#define PELD_STATISTICS_SSE2 0
#endif
#endif
#if PELD_STATISTICS_SSE2
#include <emmintrin.h>
#endif

namespace peld {

namespace {

// A whole number >= 0 of any size, 32 bits a limb, lowest first, without leading zero limbs.
// Only the few steps of the rounding below need it, once per map.
struct natural {
    std::vector<std::uint32_t> limbs;

    bool zero() const { return limbs.empty(); }
    std::size_t bits() const {
        if (limbs.empty()) return 0;
        return 32 * (limbs.size() - 1) + static_cast<std::size_t>(std::bit_width(limbs.back()));
    }
    bool bit(std::size_t i) const {
        return i / 32 < limbs.size() && ((limbs[i / 32] >> (i % 32)) & 1) != 0;
    }
    void trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
};

natural natural_of(std::uint64_t value) {
    natural n;
    n.limbs = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    n.trim();
    return n;
}

int compare(const natural& a, const natural& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

// a += value * 2^shift
void add_shifted(natural& a, std::uint64_t value, std::size_t shift) {
    if (value == 0) return;
    const std::size_t limb = shift / 32, within = shift % 32;
    // value << within spans at most three limbs.
    const std::uint32_t parts[3] = {
        static_cast<std::uint32_t>(value << within),
        static_cast<std::uint32_t>(within == 0 ? value >> 32 : value >> (32 - within)),
        static_cast<std::uint32_t>(within == 0 ? 0 : value >> (64 - within))};
    if (a.limbs.size() < limb + 4) a.limbs.resize(limb + 4, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = limb; i < a.limbs.size(); ++i) {
        const std::size_t p = i - limb;
        const std::uint64_t sum = std::uint64_t{a.limbs[i]} + (p < 3 ? parts[p] : 0) + carry;
        a.limbs[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
        if (p >= 3 && carry == 0) break;
    }
    if (carry != 0) a.limbs.push_back(static_cast<std::uint32_t>(carry));
    a.trim();
}

// a - b, for a >= b.
natural minus(const natural& a, const natural& b) {
    natural d = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < d.limbs.size(); ++i) {
        std::int64_t v = std::int64_t{d.limbs[i]} - (i < b.limbs.size() ? b.limbs[i] : 0) - borrow;
        borrow = v < 0 ? 1 : 0;
        if (v < 0) v += std::int64_t{1} << 32;
        d.limbs[i] = static_cast<std::uint32_t>(v);
    }
    d.trim();
    return d;
}

natural times(const natural& a, const natural& b) {
    natural p;
    if (a.zero() || b.zero()) return p;
    p.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + p.limbs[i + j] + carry;
            p.limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        p.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
    }
    p.trim();
    return p;
}

natural shifted_left(const natural& a, std::size_t shift) {
    natural r;
    for (std::size_t i = 0; i < a.limbs.size(); ++i) add_shifted(r, a.limbs[i], 32 * i + shift);
    return r;
}

// The quotient of a by b (b > 0), bit by bit, and whether a remainder is left.
std::pair<natural, bool> divided(const natural& a, const natural& b) {
    natural quotient, rest;
    for (std::size_t i = a.bits(); i-- > 0;) {
        rest = shifted_left(rest, 1);
        if (a.bit(i)) add_shifted(rest, 1, 0);
        if (compare(rest, b) >= 0) {
            rest = minus(rest, b);
            add_shifted(quotient, 1, i);
        }
    }
    return {quotient, !rest.zero()};
}

// The whole square root of a (its floor), bit by bit, and whether it is exact.
std::pair<natural, bool> square_root(const natural& a) {
    natural root, rest = a;
    std::size_t top = a.bits() / 2 + 1;
    for (std::size_t i = top + 1; i-- > 0;) {
        // Try root + 2^i: (root + 2^i)^2 = root^2 + 2^(i+1) root + 2^(2i).
        natural step = shifted_left(root, i + 1);
        add_shifted(step, 1, 2 * i);
        if (compare(step, rest) <= 0) {
            rest = minus(rest, step);
            add_shifted(root, 1, i);
        }
    }
    return {root, rest.zero()};
}

std::uint64_t low_bits(const natural& a) {
    std::uint64_t v = 0;
    for (std::size_t i = std::min<std::size_t>(a.limbs.size(), 2); i-- > 0;)
        v = (v << 32) | a.limbs[i];
    return v;
}

// The number q * 2^exponent, where q is an integer that holds at least PRECISION + 2 bits and
// at most 63, plus something below one unit of q when `more` (q's remainder), rounded to the
// nearest value of PRECISION bits (ties to even) with the least exponent EMIN of the type's
// normal numbers, below which the bits are those of its subnormal numbers.
template <typename real>
real rounded(std::uint64_t q, int exponent, bool more) {
    constexpr int PRECISION = std::numeric_limits<real>::digits;
    constexpr int EMIN = std::numeric_limits<real>::min_exponent - 1; // of the leading bit
    const int width = std::bit_width(q);
    const int lead = exponent + width - 1;
    int keep = PRECISION;
    if (lead < EMIN) keep -= EMIN - lead;
    if (keep < 0) return real(0);
    const int drop = width - keep;
    std::uint64_t mantissa = q >> drop;
    const std::uint64_t rest = q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (more || (mantissa & 1) != 0))) ++mantissa;
    // mantissa has at most PRECISION + 1 bits and lands on the type's grid: exact.
    return static_cast<real>(std::ldexp(static_cast<double>(mantissa), exponent + drop));
}

// a / b * 2^exponent correctly rounded (a, b > 0).
template <typename real>
real rounded_quotient(const natural& a, const natural& b, int exponent) {
    constexpr std::size_t WANTED = std::numeric_limits<real>::digits + 3;
    const std::size_t shift = b.bits() + WANTED > a.bits() ? b.bits() + WANTED - a.bits() : 0;
    auto [q, more] = divided(shifted_left(a, shift), b);
    // q has WANTED or WANTED + 1 bits, unless a was large; cut to 62 keeping the rest as `more`.
    int cut = q.bits() > 62 ? static_cast<int>(q.bits()) - 62 : 0;
    for (int i = 0; i < cut; ++i) more = more || q.bit(static_cast<std::size_t>(i));
    if (cut > 0) q = divided(q, shifted_left(natural_of(1), static_cast<std::size_t>(cut))).first;
    return rounded<real>(low_bits(q), exponent - static_cast<int>(shift) + cut, more);
}

// sqrt(a) / b * 2^exponent correctly rounded (a, b > 0).
template <typename real>
real rounded_root_quotient(const natural& a, const natural& b, int exponent) {
    constexpr std::size_t WANTED = std::numeric_limits<real>::digits + 3;
    // sqrt(a * 2^(2t)) = sqrt(a) * 2^t with enough bits above b's.
    const std::size_t want_root = b.bits() + WANTED + 1;
    const std::size_t t = 2 * want_root > a.bits() ? (2 * want_root - a.bits()) / 2 + 1 : 0;
    const auto [root, exact] = square_root(shifted_left(a, 2 * t));
    // floor(sqrt(x) / b) = floor(floor(sqrt(x)) / b) for a whole b.
    auto [q, more] = divided(root, b);
    more = more || !exact;
    int cut = q.bits() > 62 ? static_cast<int>(q.bits()) - 62 : 0;
    for (int i = 0; i < cut; ++i) more = more || q.bit(static_cast<std::size_t>(i));
    if (cut > 0) q = divided(q, shifted_left(natural_of(1), static_cast<std::size_t>(cut))).first;
    return rounded<real>(low_bits(q), exponent - static_cast<int>(t) + cut, more);
}

} // namespace

void exact_value_sums::carry_squares() {
    for (std::size_t e = 0; e < EXPONENTS; ++e)
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            const std::uint64_t low = squares_low_[e] + squares_[lane][e];
            squares_high_[e] += low < squares_low_[e] ? 1 : 0;
            squares_low_[e] = low;
            squares_[lane][e] = 0;
        }
    since_carry_ = 0;
}

namespace {

// The float's bits as an integer in the order of the values (-0 just below +0), for a minimum
// and a maximum in integer lanes, which vectorise where those of floats do not.
inline std::int32_t ordered_key(std::uint32_t u) {
    const auto i = static_cast<std::int32_t>(u);
    return i < 0 ? i ^ 0x7FFFFFFF : i;
}

inline float value_of_key(std::int32_t key) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(key < 0 ? key ^ 0x7FFFFFFF : key));
}

} // namespace

void exact_value_sums::count_value(std::size_t lane, float value) {
    if (since_carry_ == LANE_VALUES) carry_squares();
    const std::uint32_t u = std::bit_cast<std::uint32_t>(value);
    std::uint32_t e = (u >> 23) & 0xFF;
    const std::uint32_t normal = e != 0 ? 1 : 0;
    const std::uint64_t m = (u & 0x7FFFFF) | (normal << 23);
    e += 1 - normal; // a subnormal's mantissa is worth what it would be at exponent 1
    const std::int64_t negative = -static_cast<std::int64_t>(u >> 31);
    mantissas_[lane][e] += (static_cast<std::int64_t>(m) ^ negative) - negative;
    squares_[lane][e] += m * m;
    ++since_carry_; // counted as a round of every lane: a carry at the latest when one is due
}

namespace {

// limbs += |value| * 2^shift into `positive` or `negative` by its sign.
void add_signed(std::vector<std::uint32_t>& positive, std::vector<std::uint32_t>& negative,
                std::int64_t value, std::size_t shift) {
    if (value == 0) return;
    std::vector<std::uint32_t>& to = value > 0 ? positive : negative;
    natural n{std::move(to)};
    add_shifted(n,
                value > 0 ? static_cast<std::uint64_t>(value)
                          : static_cast<std::uint64_t>(-(value + 1)) + 1,
                shift);
    to = std::move(n.limbs);
}

// x + ROUNDING - ROUNDING is x rounded to a whole number, for |x| < 2^51.
constexpr double ROUNDING = 0x1.8p52;
constexpr std::size_t WIDE = 4; // the fixed-point sums are kept four times over

// The fixed-point sums of values first to end - 1 (a multiple of WIDE of them) times `scale`,
// value k in lane k % WIDE: of x = value * scale, which must be whole numbers below 2^43 for the
// sums to be exact; of the squares x^2 (exact in double: x has 24 significant bits), each as
// q = high + low with high the square rounded to a multiple of 2^42 (summed exactly for up to
// 2^9 values below 2^86) and low below 2^41; and how many values are no whole number.
constexpr double SQUARE_ROUNDING = 0x1.8p94; // q + it - it: q rounded to a multiple of 2^42

[[maybe_unused]] void fixed_point_sums_portable(const float* v, std::size_t first, std::size_t end,
                                                double scale, double* sum, double* high,
                                                double* low, double* off) {
    for (std::size_t i = first; i < end; i += WIDE)
        for (std::size_t l = 0; l < WIDE; ++l) {
            const double x = static_cast<double>(v[i + l]) * scale;
            off[l] += x == (x + ROUNDING) - ROUNDING ? 0.0 : 1.0;
            const double q = x * x;
            const double h = (q + SQUARE_ROUNDING) - SQUARE_ROUNDING;
            sum[l] += x;
            high[l] += h;
            low[l] += q - h;
        }
}

#if PELD_STATISTICS_SSE2
// The same steps two values to a register.
void fixed_point_sums_sse2(const float* v, std::size_t first, std::size_t end, double scale,
                           double* sum, double* high, double* low, double* off) {
    const __m128d by = _mm_set1_pd(scale), rounding = _mm_set1_pd(ROUNDING);
    const __m128d square_rounding = _mm_set1_pd(SQUARE_ROUNDING), one = _mm_set1_pd(1.0);
    __m128d s[2], p[2], q[2], o[2];
    for (int k = 0; k < 2; ++k) s[k] = p[k] = q[k] = o[k] = _mm_setzero_pd();
    for (std::size_t i = first; i < end; i += WIDE) {
        const __m128 f = _mm_loadu_ps(v + i);
        const __m128d x[2] = {_mm_mul_pd(_mm_cvtps_pd(f), by),
                              _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), by)};
        for (int k = 0; k < 2; ++k) {
            const __m128d whole = _mm_sub_pd(_mm_add_pd(x[k], rounding), rounding);
            o[k] = _mm_add_pd(o[k], _mm_and_pd(_mm_cmpneq_pd(x[k], whole), one));
            const __m128d square = _mm_mul_pd(x[k], x[k]);
            const __m128d h = _mm_sub_pd(_mm_add_pd(square, square_rounding), square_rounding);
            s[k] = _mm_add_pd(s[k], x[k]);
            p[k] = _mm_add_pd(p[k], h);
            q[k] = _mm_add_pd(q[k], _mm_sub_pd(square, h));
        }
    }
    for (int k = 0; k < 2; ++k) {
        _mm_storeu_pd(sum + 2 * k, _mm_add_pd(_mm_loadu_pd(sum + 2 * k), s[k]));
        _mm_storeu_pd(high + 2 * k, _mm_add_pd(_mm_loadu_pd(high + 2 * k), p[k]));
        _mm_storeu_pd(low + 2 * k, _mm_add_pd(_mm_loadu_pd(low + 2 * k), q[k]));
        _mm_storeu_pd(off + 2 * k, _mm_add_pd(_mm_loadu_pd(off + 2 * k), o[k]));
    }
}
#endif

void fixed_point_sums(const float* v, std::size_t first, std::size_t end, double scale, double* sum,
                      double* high, double* low, double* off) {
#if PELD_STATISTICS_SSE2
    fixed_point_sums_sse2(v, first, end, scale, sum, high, low, off);
#else
    fixed_point_sums_portable(v, first, end, scale, sum, high, low, off);
#endif
}

} // namespace

void exact_value_sums::add(std::span<const float> values, std::int64_t position) {
    const std::size_t n = values.size();
    if (n == 0) return;
    const float* v = values.data();
    count_ += static_cast<std::int64_t>(n);

    // The least and greatest key, and whether a zero of either sign is among the values.
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    std::uint32_t zero_seen = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(v[i]);
        const std::int32_t key = ordered_key(u);
        lo = key < lo ? key : lo;
        hi = hi < key ? key : hi;
        zero_seen |= (u & 0x7FFFFFFF) == 0 ? 1 : 0;
    }
    // An infinity or a NaN lies beyond the keys of the largest finite floats.
    constexpr float LARGEST = std::numeric_limits<float>::max();
    if (lo < ordered_key(std::bit_cast<std::uint32_t>(-LARGEST)) ||
        hi > ordered_key(std::bit_cast<std::uint32_t>(LARGEST)))
        finite_ = false;
    if (!finite_) return; // the statistics are then the running sums'
    const float run_min = value_of_key(lo), run_max = value_of_key(hi);
    // A zero extreme takes the sign of the first zero in order, as a running minimum would.
    if (zero_seen != 0 && (!first_zero_known_ || position < first_zero_position_)) {
        const float* zero = std::find_if(v, v + n, [](float x) { return x == 0.0f; });
        first_zero_known_ = true;
        first_zero_ = *zero;
        first_zero_position_ = position + (zero - v);
    }
    if (!min_set_) {
        min_ = run_min, max_ = run_max, min_set_ = true;
    } else {
        min_ = run_min < min_ ? run_min : min_;
        max_ = max_ < run_max ? run_max : max_;
    }

    // The values in fixed point: with every |value| below 2^top, x = value * 2^(43 - top) is a
    // whole number below 2^43 for every value down to 2^-19 of the largest, and doubles hold
    // sums of 512 of them exactly; their squares go in two parts that doubles also sum exactly
    // (fixed_point_sums). A block with a smaller value goes to the counters by exponent.
    const double largest = std::max(-static_cast<double>(run_min), static_cast<double>(run_max));
    int top = 0;
    std::frexp(largest, &top); // largest < 2^top
    std::size_t i = 0;
    if (largest > 0 && top >= -106) {
        constexpr std::size_t BLOCK = 512; // values per sum between carries
        const double scale = std::ldexp(1.0, 43 - top);
        // Units: x is worth 2^(top - 43) = 2^(shift - 149), x^2 2^(2 shift - 298).
        const auto shift = static_cast<std::size_t>(top + 106);
        // The blocks' sums gathered in integers (by lane: x sums below 2^52, the squares' high
        // parts at most 2^53 units of 2^42 and their low parts below 2^50), below 2^62 for up
        // to MOST_BLOCKS blocks, then carried into the whole sums.
        constexpr int MOST_BLOCKS = 64;
        std::int64_t x_total = 0, high_total = 0, low_total = 0;
        int blocks = 0;
        const auto add_fixed = [&] {
            add_signed(fixed_positive_, fixed_negative_, x_total, shift);
            add_signed(fixed_squares_, fixed_squares_negative_, high_total, 2 * shift + 42);
            add_signed(fixed_squares_, fixed_squares_negative_, low_total, 2 * shift);
            x_total = high_total = low_total = 0;
            blocks = 0;
        };
        while (n - i >= WIDE) {
            const std::size_t start = i;
            const std::size_t end = i + std::min(BLOCK * WIDE, (n - i) / WIDE * WIDE);
            double sum[WIDE] = {}, high[WIDE] = {}, low[WIDE] = {}, off[WIDE] = {};
            fixed_point_sums(v, i, end, scale, sum, high, low, off);
            i = end;
            if (off[0] + off[1] + off[2] + off[3] != 0.0) {
                // A value that is no whole number here (one far smaller than the largest) spoils
                // the block's sums: its values are counted by their exponents instead.
                for (std::size_t k = start; k < end; ++k) count_value(0, v[k]);
                continue;
            }
            for (std::size_t l = 0; l < WIDE; ++l) {
                x_total += static_cast<std::int64_t>(sum[l]);
                high_total += static_cast<std::int64_t>(std::ldexp(high[l], -42));
                low_total += static_cast<std::int64_t>(low[l]);
            }
            if (++blocks == MOST_BLOCKS) add_fixed();
        }
        add_fixed();
    }
    for (; i < n; ++i) count_value(0, v[i]);
}

namespace {

// The sum of the values times 2^149 (a whole number, with its sign) and of their squares times
// 2^298, from the counters.
struct whole_sums {
    natural values; // |sum| * 2^149
    bool negative = false;
    natural squares; // sum of squares * 2^298
};

// `squares_high` and `squares_low` by exponent hold every square: carried before.
template <std::size_t LANES, std::size_t EXPONENTS>
whole_sums sums_of(const std::int64_t (&mantissas)[LANES][EXPONENTS],
                   const std::uint64_t (&squares_high)[EXPONENTS],
                   const std::uint64_t (&squares_low)[EXPONENTS],
                   const std::vector<std::uint32_t>& fixed_positive,
                   const std::vector<std::uint32_t>& fixed_negative,
                   const std::vector<std::uint32_t>& fixed_squares,
                   const std::vector<std::uint32_t>& fixed_squares_negative) {
    natural positive, negative;
    whole_sums s;
    for (std::size_t e = 1; e < EXPONENTS - 1; ++e) {
        std::int64_t m = 0;
        for (std::size_t lane = 0; lane < LANES; ++lane) m += mantissas[lane][e];
        // A value M * 2^(e - 150) is M * 2^(e - 1) in units of 2^-149; its square in units of
        // 2^-298 is M^2 * 2^(2e - 2).
        if (m >= 0)
            add_shifted(positive, static_cast<std::uint64_t>(m), e - 1);
        else
            add_shifted(negative, static_cast<std::uint64_t>(-(m + 1)) + 1, e - 1);
        add_shifted(s.squares, squares_high[e], 2 * e - 2 + 64);
        add_shifted(s.squares, squares_low[e], 2 * e - 2);
    }
    for (std::size_t i = 0; i < fixed_positive.size(); ++i)
        add_shifted(positive, fixed_positive[i], 32 * i);
    for (std::size_t i = 0; i < fixed_negative.size(); ++i)
        add_shifted(negative, fixed_negative[i], 32 * i);
    for (std::size_t i = 0; i < fixed_squares.size(); ++i)
        add_shifted(s.squares, fixed_squares[i], 32 * i);
    s.squares = minus(s.squares, natural{fixed_squares_negative});
    if (compare(positive, negative) >= 0) {
        s.values = minus(positive, negative);
    } else {
        s.values = minus(negative, positive);
        s.negative = true;
    }
    return s;
}

template <typename real>
value_statistics<real> exact_statistics(const whole_sums& s, std::int64_t count, float min,
                                        float max) {
    const natural n = natural_of(static_cast<std::uint64_t>(count));
    real mean = 0;
    if (!s.values.zero()) {
        mean = rounded_quotient<real>(s.values, n, -149);
        if (s.negative) mean = -mean;
    }
    // variance = (n * squares - values^2) / n^2, in units of 2^-298, so
    // rms = sqrt(n * squares - values^2) / n * 2^-149.
    const natural spread = minus(times(n, s.squares), times(s.values, s.values));
    const real rms = spread.zero() ? real(0) : rounded_root_quotient<real>(spread, n, -149);
    return {static_cast<real>(min), static_cast<real>(max), mean, rms};
}

} // namespace

void exact_value_sums::settle_zero() {
    if (min_ == 0.0f) min_ = first_zero_;
    if (max_ == 0.0f) max_ = first_zero_;
}

namespace {

void add_limbs(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& from) {
    natural n{std::move(to)};
    for (std::size_t i = 0; i < from.size(); ++i) add_shifted(n, from[i], 32 * i);
    to = std::move(n.limbs);
}

} // namespace

void exact_value_sums::merge(const exact_value_sums& other) {
    if (other.count_ == 0) return;
    count_ += other.count_;
    finite_ = finite_ && other.finite_;
    if (other.min_set_) {
        if (!min_set_) {
            min_ = other.min_, max_ = other.max_, min_set_ = true;
        } else {
            min_ = other.min_ < min_ ? other.min_ : min_;
            max_ = max_ < other.max_ ? other.max_ : max_;
        }
    }
    if (other.first_zero_known_ &&
        (!first_zero_known_ || other.first_zero_position_ < first_zero_position_)) {
        first_zero_known_ = true;
        first_zero_ = other.first_zero_;
        first_zero_position_ = other.first_zero_position_;
    }
    exact_value_sums carried = other;
    carried.carry_squares();
    carry_squares();
    for (std::size_t e = 0; e < EXPONENTS; ++e) {
        for (std::size_t lane = 0; lane < LANES; ++lane)
            mantissas_[lane][e] += carried.mantissas_[lane][e];
        const std::uint64_t low = squares_low_[e] + carried.squares_low_[e];
        squares_high_[e] += carried.squares_high_[e] + (low < squares_low_[e] ? 1 : 0);
        squares_low_[e] = low;
    }
    add_limbs(fixed_positive_, other.fixed_positive_);
    add_limbs(fixed_negative_, other.fixed_negative_);
    add_limbs(fixed_squares_, other.fixed_squares_);
    add_limbs(fixed_squares_negative_, other.fixed_squares_negative_);
}

template <typename real>
value_statistics<real> exact_value_sums::rounded() const {
    exact_value_sums carried = *this;
    carried.carry_squares();
    carried.settle_zero();
    return exact_statistics<real>(sums_of(carried.mantissas_, carried.squares_high_,
                                          carried.squares_low_, fixed_positive_, fixed_negative_,
                                          fixed_squares_, fixed_squares_negative_),
                                  count_, min_, max_);
}

value_statistics<float> exact_value_sums::rounded_to_float() const {
    return rounded<float>();
}

value_statistics<double> exact_value_sums::rounded_to_double() const {
    return rounded<double>();
}

ordered_value_sums::ordered_value_sums()
    : minimum(std::numeric_limits<double>::infinity()),
      maximum(-std::numeric_limits<double>::infinity()) {}

void ordered_value_sums::add_values(std::span<const float> values) {
    double lo = minimum, hi = maximum, s = sum;
    for (const float value : values) {
        const double v = value;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        s += v;
    }
    count += static_cast<std::int64_t>(values.size());
    minimum = lo, maximum = hi, sum = s;
}

void ordered_value_sums::add_squares(std::span<const float> values, double mean) {
    double s = squares;
    for (const float value : values) {
        const double d = value - mean;
        s += d * d;
    }
    squares = s;
}

value_statistics<double> ordered_value_sums::statistics() const {
    return {minimum, maximum, mean(), std::sqrt(squares / static_cast<double>(count))};
}

} // namespace peld
