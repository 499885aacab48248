#include "geometry/value_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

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

void exact_value_sums::add(std::span<const float> values) {
    const std::size_t n = values.size();
    if (n == 0) return;
    const float* v = values.data();

    // The minimum and maximum in eight independent chains, and whether a zero is among them.
    float lo[8], hi[8];
    std::uint32_t zero_seen = 0;
    std::fill(lo, lo + 8, std::numeric_limits<float>::infinity());
    std::fill(hi, hi + 8, -std::numeric_limits<float>::infinity());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t l = 0; l < 8; ++l) {
            const float x = v[i + l];
            lo[l] = x < lo[l] ? x : lo[l];
            hi[l] = hi[l] < x ? x : hi[l];
            zero_seen |= static_cast<std::uint32_t>(x == 0.0f);
        }
    for (; i < n; ++i) {
        lo[0] = v[i] < lo[0] ? v[i] : lo[0];
        hi[0] = hi[0] < v[i] ? v[i] : hi[0];
        zero_seen |= static_cast<std::uint32_t>(v[i] == 0.0f);
    }
    float run_min = lo[0], run_max = hi[0];
    for (std::size_t l = 1; l < 8; ++l) {
        run_min = lo[l] < run_min ? lo[l] : run_min;
        run_max = run_max < hi[l] ? hi[l] : run_max;
    }
    // A zero extreme takes the sign of the first zero in order, as a running minimum would.
    if (zero_seen != 0 && !first_zero_known_) {
        first_zero_known_ = true;
        first_zero_ = *std::find_if(v, v + n, [](float x) { return x == 0.0f; });
    }
    if (!min_set_) {
        min_ = run_min, max_ = run_max, min_set_ = true;
    } else {
        min_ = run_min < min_ ? run_min : min_;
        max_ = max_ < run_max ? run_max : max_;
    }
    if (min_ == 0.0f) min_ = first_zero_;
    if (max_ == 0.0f) max_ = first_zero_;

    // The counters, value i in lane i % LANES, so that neighbours of one exponent do not wait
    // for each other's sums.
    std::uint32_t special = 0;
    auto count_value = [&](std::size_t lane, float x) {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(x);
        std::uint32_t e = (u >> 23) & 0xFF;
        const std::uint32_t normal = e != 0 ? 1 : 0;
        special |= e == 0xFF ? 1 : 0;
        const std::uint64_t m = (u & 0x7FFFFF) | (normal << 23);
        e += 1 - normal; // a subnormal's mantissa is worth what it would be at exponent 1
        const std::int64_t negative = -static_cast<std::int64_t>(u >> 31);
        const std::uint64_t square = m * m;
        mantissas_[lane][e] += (static_cast<std::int64_t>(m) ^ negative) - negative;
        squares_high_[lane][e] += square >> 24;
        squares_low_[lane][e] += square & 0xFFFFFF;
    };
    i = 0;
    for (; i + LANES <= n; i += LANES)
        for (std::size_t l = 0; l < LANES; ++l) count_value(l, v[i + l]);
    for (; i < n; ++i) count_value(0, v[i]);
    if (special != 0) finite_ = false;
    count_ += static_cast<std::int64_t>(n);
}

namespace {

// The sum of the values times 2^149 (a whole number, with its sign) and of their squares times
// 2^298, from the counters.
struct whole_sums {
    natural values; // |sum| * 2^149
    bool negative = false;
    natural squares; // sum of squares * 2^298
};

template <std::size_t LANES, std::size_t EXPONENTS>
whole_sums sums_of(const std::int64_t (&mantissas)[LANES][EXPONENTS],
                   const std::uint64_t (&high)[LANES][EXPONENTS],
                   const std::uint64_t (&low)[LANES][EXPONENTS]) {
    natural positive, negative;
    whole_sums s;
    for (std::size_t e = 1; e < EXPONENTS - 1; ++e) {
        std::int64_t m = 0;
        std::uint64_t h = 0, l = 0;
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            m += mantissas[lane][e];
            h += high[lane][e];
            l += low[lane][e];
        }
        // A value M * 2^(e - 150) is M * 2^(e - 1) in units of 2^-149; its square in units of
        // 2^-298 is M^2 * 2^(2e - 2).
        if (m >= 0)
            add_shifted(positive, static_cast<std::uint64_t>(m), e - 1);
        else
            add_shifted(negative, static_cast<std::uint64_t>(-(m + 1)) + 1, e - 1);
        add_shifted(s.squares, h, 2 * e - 2 + 24);
        add_shifted(s.squares, l, 2 * e - 2);
    }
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

value_statistics<float> exact_value_sums::rounded_to_float() const {
    return exact_statistics<float>(sums_of(mantissas_, squares_high_, squares_low_), count_, min_,
                                   max_);
}

value_statistics<double> exact_value_sums::rounded_to_double() const {
    return exact_statistics<double>(sums_of(mantissas_, squares_high_, squares_low_), count_, min_,
                                    max_);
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
