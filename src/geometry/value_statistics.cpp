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
// Wider paths for processors that have them, chosen when the program runs: AVX2 with fused
// multiply-adds, and AVX-512. Not on Windows, whose compilers keep the stack aligned to 16 bytes
// only, where spills of the 32- and 64-byte registers need more.
#ifndef PELD_STATISTICS_AVX
#if PELD_STATISTICS_SSE2 && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define PELD_STATISTICS_AVX 1
#else
#define PELD_STATISTICS_AVX 0
#endif
#endif
#if PELD_STATISTICS_AVX
// g++ 12 takes the self-initialised "undefined" registers of its AVX-512 header for unset ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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

constexpr std::size_t WIDE = 4; // the fixed-point sums are kept four times over

// The values are taken a block at a time: one scan for their range, then the sums, while the
// block stays in the first-level cache.
constexpr std::size_t BLOCK = 2048;

// A block's least and greatest value (where either is a zero, of either sign), the bits of its
// greatest |value| (beyond those of the largest float: an infinity or a NaN) and those of its
// least nonzero |value| less one (all ones: every value is a zero).
struct block_scan {
    float least, most;
    std::uint32_t largest, smallest_less_one;
};

constexpr std::uint32_t ABS_BITS = 0x7FFFFFFF;

[[maybe_unused]] void scan_values(const float* v, std::size_t first, std::size_t end,
                                  block_scan& s) {
    for (std::size_t i = first; i < end; ++i) {
        const float x = v[i];
        s.least = x < s.least ? x : s.least;
        s.most = s.most < x ? x : s.most;
        const std::uint32_t a = std::bit_cast<std::uint32_t>(x) & ABS_BITS;
        s.largest = s.largest < a ? a : s.largest;
        s.smallest_less_one = a - 1 < s.smallest_less_one ? a - 1 : s.smallest_less_one;
    }
}

// The float's bits as an integer in the order of the values (-0 just below +0): the portable
// scan's minimum and maximum in integers, which compilers vectorise where those of floats not.
inline std::int32_t ordered_key(std::uint32_t u) {
    const auto i = static_cast<std::int32_t>(u);
    return i < 0 ? i ^ 0x7FFFFFFF : i;
}

inline float value_of_key(std::int32_t key) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(key < 0 ? key ^ 0x7FFFFFFF : key));
}

block_scan scan_portable(const float* v, std::size_t n) {
    std::int32_t lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    std::uint32_t largest = 0, smallest = ~std::uint32_t{0};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(v[i]);
        const std::int32_t key = ordered_key(u);
        lo = key < lo ? key : lo;
        hi = hi < key ? key : hi;
        const std::uint32_t a = u & ABS_BITS;
        largest = largest < a ? a : largest;
        smallest = a - 1 < smallest ? a - 1 : smallest;
    }
    return {value_of_key(lo), value_of_key(hi), largest, smallest};
}

// A block's values of at least the size whose bits are `least_bits` in `large` and the others in
// `small`, each with zeros in the other's places; `small` may be `v`.
void split_block(const float* v, std::size_t n, std::uint32_t least_bits, float* large,
                 float* small) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(v[i]);
        const std::uint32_t keep = (u & ABS_BITS) >= least_bits ? ~std::uint32_t{0} : 0;
        large[i] = std::bit_cast<float>(u & keep);
        small[i] = std::bit_cast<float>(u & ~keep);
    }
}

// The unchecked fixed-point sums of a block of at most BLOCK values whose top is t (every
// |value| below 2^t) and whose every value is a multiple of 2^(t - 43) (its least nonzero
// |value| at least 2^(t - 20)): of the values, in doubles, exact for sums of up to 2^10 of them;
// of their squares (exact in double) as q = h + (q - h), h rounded to a multiple of 2^(2t - 44)
// by `rounding` = 1.5 x 2^(2t + 8), exact for sums of up to 2^9 of them, and q - h, whose size
// is at most 2^(2t - 45). Each way keeps its sums in lanes of at most BLOCK / 4 values and
// gathers them into four lanes, which `whole_lanes` turns into whole numbers in the units.
struct unit_scales {
    double rounding, value, high, low; // rounding, and 2^(43 - t), 2^(44 - 2t), 2^(86 - 2t)
};

void whole_lanes(const double* sum, const double* high, const double* low, const unit_scales& u,
                 std::int64_t* totals) {
    for (std::size_t l = 0; l < WIDE; ++l) {
        totals[0] += static_cast<std::int64_t>(sum[l] * u.value);
        totals[1] += static_cast<std::int64_t>(high[l] * u.high);
        totals[2] += static_cast<std::int64_t>(low[l] * u.low);
    }
}

// Value i in lane i % WIDE.
void tail_sums(const float* v, std::size_t first, std::size_t end, double rounding, double* sum,
               double* high, double* low) {
    for (std::size_t i = first; i < end; ++i) {
        const double x = v[i];
        const double q = x * x;
        const double h = (q + rounding) - rounding;
        sum[i % WIDE] += x;
        high[i % WIDE] += h;
        low[i % WIDE] += q - h;
    }
}

void unchecked_sums_portable(const float* v, std::size_t n, const unit_scales& u,
                             std::int64_t* totals) {
    double sum[WIDE] = {}, high[WIDE] = {}, low[WIDE] = {};
    std::size_t i = 0;
    for (; i + WIDE <= n; i += WIDE)
        for (std::size_t l = 0; l < WIDE; ++l) {
            const double x = v[i + l];
            const double q = x * x;
            const double h = (q + u.rounding) - u.rounding;
            sum[l] += x;
            high[l] += h;
            low[l] += q - h;
        }
    tail_sums(v, i, n, u.rounding, sum, high, low);
    whole_lanes(sum, high, low, u, totals);
}

#if PELD_STATISTICS_SSE2
// SSE2 has no minimum or maximum of integers: the sizes are compared as floats. The greatest
// |value| by the maximum of floats, which keeps the first operand where the second is a NaN, and
// the NaNs marked apart; the least nonzero |value| less one by the minimum of floats too, for
// which a zero's "less one" (all ones) is a NaN, which the minimum passes over when it comes
// first.
block_scan scan_sse2(const float* v, std::size_t n) {
    __m128 least = _mm_set1_ps(v[0]), most = least;
    __m128 largest = _mm_setzero_ps(), smallest = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
    __m128 nan = _mm_setzero_ps();
    const __m128 abs_bits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i one = _mm_set1_epi32(1);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(v + i);
        least = _mm_min_ps(least, x);
        most = _mm_max_ps(most, x);
        const __m128 a = _mm_and_ps(x, abs_bits);
        largest = _mm_max_ps(largest, a);
        nan = _mm_or_ps(nan, _mm_cmpunord_ps(a, a));
        smallest = _mm_min_ps(_mm_castsi128_ps(_mm_sub_epi32(_mm_castps_si128(a), one)), smallest);
    }
    alignas(16) float lows[4], highs[4], larges[4], smalls[4], nans[4];
    _mm_store_ps(lows, least);
    _mm_store_ps(highs, most);
    _mm_store_ps(larges, largest);
    _mm_store_ps(smalls, smallest);
    _mm_store_ps(nans, nan);
    block_scan s{v[0], v[0], 0, ~std::uint32_t{0}};
    for (int l = 0; l < 4; ++l) {
        s.least = lows[l] < s.least ? lows[l] : s.least;
        s.most = s.most < highs[l] ? highs[l] : s.most;
        s.largest = std::max(s.largest, std::bit_cast<std::uint32_t>(larges[l]));
        if (std::bit_cast<std::uint32_t>(nans[l]) != 0) s.largest = ABS_BITS;
        // A lane of zeros only keeps its start, the bits of infinity, beyond any finite size.
        s.smallest_less_one =
            std::min(s.smallest_less_one, std::bit_cast<std::uint32_t>(smalls[l]));
    }
    scan_values(v, i, n, s);
    return s;
}

void unchecked_sums_sse2(const float* v, std::size_t n, const unit_scales& u,
                         std::int64_t* totals) {
    const __m128d rounding = _mm_set1_pd(u.rounding);
    __m128d s[2], p[2], q[2];
    for (int k = 0; k < 2; ++k) s[k] = p[k] = q[k] = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + WIDE <= n; i += WIDE) {
        const __m128 f = _mm_loadu_ps(v + i);
        const __m128d x[2] = {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))};
        for (int k = 0; k < 2; ++k) {
            const __m128d square = _mm_mul_pd(x[k], x[k]);
            const __m128d h = _mm_sub_pd(_mm_add_pd(square, rounding), rounding);
            s[k] = _mm_add_pd(s[k], x[k]);
            p[k] = _mm_add_pd(p[k], h);
            q[k] = _mm_add_pd(q[k], _mm_sub_pd(square, h));
        }
    }
    double sum[WIDE], high[WIDE], low[WIDE];
    for (int k = 0; k < 2; ++k) {
        _mm_storeu_pd(sum + 2 * k, s[k]);
        _mm_storeu_pd(high + 2 * k, p[k]);
        _mm_storeu_pd(low + 2 * k, q[k]);
    }
    tail_sums(v, i, n, u.rounding, sum, high, low);
    whole_lanes(sum, high, low, u, totals);
}
#endif

#if PELD_STATISTICS_AVX
// A block's scan from the lanes of a wider one, with the values from `first` on that no whole
// register took.
block_scan joined_lanes(const float* v, std::size_t first, std::size_t n, const float* lows,
                        const float* highs, const std::uint32_t* larges,
                        const std::uint32_t* smalls, std::size_t lanes) {
    block_scan s{v[0], v[0], 0, ~std::uint32_t{0}};
    for (std::size_t l = 0; l < lanes; ++l) {
        s.least = lows[l] < s.least ? lows[l] : s.least;
        s.most = s.most < highs[l] ? highs[l] : s.most;
        s.largest = std::max(s.largest, larges[l]);
        s.smallest_less_one = std::min(s.smallest_less_one, smalls[l]);
    }
    scan_values(v, first, n, s);
    return s;
}

// Eight values to a register in the scan; the squares' parts by fused multiply-adds, whose one
// rounding of an exact square plus the rounding constant is that of the two steps above.
__attribute__((target("avx2"))) block_scan scan_avx2(const float* v, std::size_t n) {
    __m256 least = _mm256_set1_ps(v[0]), most = least;
    __m256i largest = _mm256_setzero_si256(), smallest = _mm256_set1_epi32(-1);
    const __m256i abs_bits = _mm256_set1_epi32(0x7FFFFFFF), one = _mm256_set1_epi32(1);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        least = _mm256_min_ps(least, x);
        most = _mm256_max_ps(most, x);
        const __m256i a = _mm256_and_si256(_mm256_castps_si256(x), abs_bits);
        largest = _mm256_max_epu32(largest, a);
        smallest = _mm256_min_epu32(smallest, _mm256_sub_epi32(a, one));
    }
    alignas(32) float lows[8], highs[8];
    alignas(32) std::uint32_t larges[8], smalls[8];
    _mm256_store_ps(lows, least);
    _mm256_store_ps(highs, most);
    _mm256_store_si256(reinterpret_cast<__m256i*>(larges), largest);
    _mm256_store_si256(reinterpret_cast<__m256i*>(smalls), smallest);
    return joined_lanes(v, i, n, lows, highs, larges, smalls, 8);
}

__attribute__((target("avx2,fma"))) void
unchecked_sums_avx2(const float* v, std::size_t n, const unit_scales& u, std::int64_t* totals) {
    const __m256d rounding = _mm256_set1_pd(u.rounding);
    __m256d s[2], p[2], q[2];
    for (int k = 0; k < 2; ++k) s[k] = p[k] = q[k] = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 2; ++k) {
            const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(v + i + 4 * k));
            const __m256d h = _mm256_sub_pd(_mm256_fmadd_pd(x, x, rounding), rounding);
            s[k] = _mm256_add_pd(s[k], x);
            p[k] = _mm256_add_pd(p[k], h);
            q[k] = _mm256_add_pd(q[k], _mm256_fmsub_pd(x, x, h));
        }
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(v + i));
        const __m256d h = _mm256_sub_pd(_mm256_fmadd_pd(x, x, rounding), rounding);
        s[0] = _mm256_add_pd(s[0], x);
        p[0] = _mm256_add_pd(p[0], h);
        q[0] = _mm256_add_pd(q[0], _mm256_fmsub_pd(x, x, h));
    }
    // Two lanes of at most BLOCK / 8 values each into one: still exact.
    double sum[WIDE], high[WIDE], low[WIDE];
    _mm256_storeu_pd(sum, _mm256_add_pd(s[0], s[1]));
    _mm256_storeu_pd(high, _mm256_add_pd(p[0], p[1]));
    _mm256_storeu_pd(low, _mm256_add_pd(q[0], q[1]));
    tail_sums(v, i, n, u.rounding, sum, high, low);
    whole_lanes(sum, high, low, u, totals);
}

__attribute__((target("avx512f"))) block_scan scan_avx512(const float* v, std::size_t n) {
    __m512 least = _mm512_set1_ps(v[0]), most = least;
    __m512i largest = _mm512_setzero_si512(), smallest = _mm512_set1_epi32(-1);
    const __m512i abs_bits = _mm512_set1_epi32(0x7FFFFFFF), one = _mm512_set1_epi32(1);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 x = _mm512_loadu_ps(v + i);
        least = _mm512_min_ps(least, x);
        most = _mm512_max_ps(most, x);
        const __m512i a = _mm512_and_si512(_mm512_castps_si512(x), abs_bits);
        largest = _mm512_max_epu32(largest, a);
        smallest = _mm512_min_epu32(smallest, _mm512_sub_epi32(a, one));
    }
    alignas(64) float lows[16], highs[16];
    alignas(64) std::uint32_t larges[16], smalls[16];
    _mm512_store_ps(lows, least);
    _mm512_store_ps(highs, most);
    _mm512_store_si512(larges, largest);
    _mm512_store_si512(smalls, smallest);
    return joined_lanes(v, i, n, lows, highs, larges, smalls, 16);
}

__attribute__((target("avx512f"))) void
unchecked_sums_avx512(const float* v, std::size_t n, const unit_scales& u, std::int64_t* totals) {
    const __m512d rounding = _mm512_set1_pd(u.rounding);
    __m512d s[2], p[2], q[2];
    for (int k = 0; k < 2; ++k) s[k] = p[k] = q[k] = _mm512_setzero_pd();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 2; ++k) {
            const __m512d x = _mm512_cvtps_pd(_mm256_loadu_ps(v + i + 8 * k));
            const __m512d h = _mm512_sub_pd(_mm512_fmadd_pd(x, x, rounding), rounding);
            s[k] = _mm512_add_pd(s[k], x);
            p[k] = _mm512_add_pd(p[k], h);
            q[k] = _mm512_add_pd(q[k], _mm512_fmsub_pd(x, x, h));
        }
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_cvtps_pd(_mm256_loadu_ps(v + i));
        const __m512d h = _mm512_sub_pd(_mm512_fmadd_pd(x, x, rounding), rounding);
        s[0] = _mm512_add_pd(s[0], x);
        p[0] = _mm512_add_pd(p[0], h);
        q[0] = _mm512_add_pd(q[0], _mm512_fmsub_pd(x, x, h));
    }
    // Four lanes of at most BLOCK / 16 values each into one: still exact.
    double sum[WIDE], high[WIDE], low[WIDE];
    double* const to[3] = {sum, high, low};
    const __m512d* const from[3] = {s, p, q};
    for (int k = 0; k < 3; ++k) {
        const __m512d two = _mm512_add_pd(from[k][0], from[k][1]);
        _mm256_storeu_pd(
            to[k], _mm256_add_pd(_mm512_castpd512_pd256(two), _mm512_extractf64x4_pd(two, 1)));
    }
    tail_sums(v, i, n, u.rounding, sum, high, low);
    whole_lanes(sum, high, low, u, totals);
}
#endif

block_scan scan(summing_path path, const float* v, std::size_t n) {
#if PELD_STATISTICS_SSE2
    if (path == summing_path::sse2) return scan_sse2(v, n);
#endif
#if PELD_STATISTICS_AVX
    if (path == summing_path::avx512) return scan_avx512(v, n);
    if (path == summing_path::avx2) return scan_avx2(v, n);
#endif
    (void)path;
    return scan_portable(v, n);
}

void unchecked_sums(summing_path path, const float* v, std::size_t n, const unit_scales& u,
                    std::int64_t* totals) {
    switch (path) {
#if PELD_STATISTICS_AVX
    case summing_path::avx512:
        return unchecked_sums_avx512(v, n, u, totals);
    case summing_path::avx2:
        return unchecked_sums_avx2(v, n, u, totals);
#endif
#if PELD_STATISTICS_SSE2
    case summing_path::sse2:
        return unchecked_sums_sse2(v, n, u, totals);
#endif
    default:
        return unchecked_sums_portable(v, n, u, totals);
    }
}

// 2^e for a normal double's exponent e, from its bits: the fixed point's scales, once a block.
double power_of_two(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}

// The top t of a finite nonzero |value| from its bits: |value| < 2^t <= 2 |value|.
int top_of(std::uint32_t bits) {
    const auto exponent = static_cast<int>(bits >> 23);
    return exponent != 0 ? exponent - 126 : std::bit_width(bits) - 149;
}

summing_path fastest_path() {
    for (const summing_path path : {summing_path::avx512, summing_path::avx2, summing_path::sse2})
        if (summing_path_available(path)) return path;
    return summing_path::portable;
}

} // namespace

bool summing_path_available(summing_path path) {
    switch (path) {
    case summing_path::portable:
        return true;
    case summing_path::sse2:
        return PELD_STATISTICS_SSE2 != 0;
#if PELD_STATISTICS_AVX
    case summing_path::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case summing_path::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

void exact_value_sums::add(std::span<const float> values, std::int64_t position) {
    static const summing_path fastest = fastest_path();
    add_by(fastest, values, position);
}

void exact_value_sums::add(std::span<const float> values, std::int64_t position,
                           summing_path path) {
    add_by(summing_path_available(path) ? path : summing_path::portable, values, position);
}

void exact_value_sums::add_by(summing_path path, std::span<const float> values,
                              std::int64_t position) {
    const std::size_t n = values.size();
    count_ += static_cast<std::int64_t>(n);
    if (!finite_) return; // the statistics are then the running sums'
    for (std::size_t first = 0; first < n; first += BLOCK) {
        const std::size_t size = std::min(BLOCK, n - first);
        const float* const v = values.data() + first;
        const std::int64_t at = position + static_cast<std::int64_t>(first);
        const block_scan s = scan(path, v, size);
        // An infinity or a NaN lies beyond the bits of the largest finite float.
        if (s.largest > std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max())) {
            finite_ = false;
            return;
        }
        // A zero extreme takes the sign of the first zero in order, as a running minimum would;
        // a zero that is neither the least nor the greatest of its block is no extreme of all.
        if ((s.least == 0.0f || s.most == 0.0f) &&
            (!first_zero_known_ || at < first_zero_position_)) {
            const float* zero = std::find_if(v, v + size, [](float x) { return x == 0.0f; });
            first_zero_known_ = true;
            first_zero_ = *zero;
            first_zero_position_ = at + (zero - v);
        }
        if (!min_set_) {
            min_ = s.least, max_ = s.most, min_set_ = true;
        } else {
            min_ = s.least < min_ ? s.least : min_;
            max_ = max_ < s.most ? s.most : max_;
        }
        sum_block(path, v, size, s.largest, s.smallest_less_one);
    }
}

void exact_value_sums::sum_block(summing_path path, const float* v, std::size_t size,
                                 std::uint32_t largest, std::uint32_t smallest_less_one) {
    // The values in fixed point: with every |value| below 2^top, a value down to 2^-20 of 2^top
    // is a multiple of 2^(top - 43), and doubles hold sums of 2^10 of them, of which the block's
    // lanes take at most 2^9, exactly (unchecked_sums). The smaller values of a block that has
    // any are taken apart, in their own fixed point, and so on down to those below every fixed
    // point, which go to the counters by exponent.
    float large[BLOCK], small[BLOCK];
    while (largest != 0) {
        const int top = top_of(largest);
        if (top < TOP_LEAST) {
            for (std::size_t k = 0; k < size; ++k) count_value(0, v[k]);
            return;
        }
        const auto least_bits = static_cast<std::uint32_t>(top + 107) << 23; // 2^(top - 20)
        const bool whole = smallest_less_one >= least_bits - 1;
        if (!whole) split_block(v, size, least_bits, large, small);
        const unit_scales u{1.5 * power_of_two(2 * top + 8), power_of_two(43 - top),
                            power_of_two(44 - 2 * top), power_of_two(86 - 2 * top)};
        std::int64_t totals[3] = {};
        unchecked_sums(path, whole ? v : large, size, u, totals);
        const auto index = static_cast<std::size_t>(top - TOP_LEAST);
        fixed_values_[index] += totals[0];
        fixed_high_[index] += totals[1];
        fixed_low_[index] += totals[2];
        if (++blocks_since_carry_ == CARRY_BLOCKS) carry_fixed();
        if (whole) return;
        const block_scan rest = scan(path, small, size);
        v = small;
        largest = rest.largest;
        smallest_less_one = rest.smallest_less_one;
    }
}

void exact_value_sums::carry_fixed() {
    // The sums of top t are in units of 2^(t - 43) = 2^(i - 149) for index i = t + 106, and
    // their squares' parts in 2^(2i - 298 + 42) and 2^(2i - 298).
    static_assert(TOP_LEAST == -106);
    for (std::size_t i = 0; i < TOPS; ++i) {
        add_signed(fixed_positive_, fixed_negative_, fixed_values_[i], i);
        add_signed(fixed_squares_, fixed_squares_negative_, fixed_high_[i], 2 * i + 42);
        add_signed(fixed_squares_, fixed_squares_negative_, fixed_low_[i], 2 * i);
        fixed_values_[i] = fixed_high_[i] = fixed_low_[i] = 0;
    }
    blocks_since_carry_ = 0;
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
    carried.carry_fixed();
    carry_squares();
    carry_fixed();
    for (std::size_t e = 0; e < EXPONENTS; ++e) {
        for (std::size_t lane = 0; lane < LANES; ++lane)
            mantissas_[lane][e] += carried.mantissas_[lane][e];
        const std::uint64_t low = squares_low_[e] + carried.squares_low_[e];
        squares_high_[e] += carried.squares_high_[e] + (low < squares_low_[e] ? 1 : 0);
        squares_low_[e] = low;
    }
    add_limbs(fixed_positive_, carried.fixed_positive_);
    add_limbs(fixed_negative_, carried.fixed_negative_);
    add_limbs(fixed_squares_, carried.fixed_squares_);
    add_limbs(fixed_squares_negative_, carried.fixed_squares_negative_);
}

template <typename real>
value_statistics<real> exact_value_sums::rounded() const {
    exact_value_sums carried = *this;
    carried.carry_squares();
    carried.carry_fixed();
    carried.settle_zero();
    return exact_statistics<real>(sums_of(carried.mantissas_, carried.squares_high_,
                                          carried.squares_low_, carried.fixed_positive_,
                                          carried.fixed_negative_, carried.fixed_squares_,
                                          carried.fixed_squares_negative_),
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
