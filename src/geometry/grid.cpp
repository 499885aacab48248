#include "geometry/grid.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

// The sampler's steps in SSE2, part of every x86-64 processor; -DPELD_SAMPLER_SSE2=0 chooses
// the portable steps anywhere (the build option PELD_PORTABLE does, for the tests to cover them).
#ifndef PELD_SAMPLER_SSE2
#if defined(__SSE2__) && defined(__x86_64__)
#define PELD_SAMPLER_SSE2 1
#else
#define PELD_SAMPLER_SSE2 0
#endif
#endif
#if PELD_SAMPLER_SSE2
#include <emmintrin.h>
#endif

namespace peld {

// An nxyzi of 0 divides by zero; IEEE arithmetic makes that an infinity or NaN, not a fault.
static_assert(std::numeric_limits<double>::is_iec559);

namespace {

constexpr std::array<std::int32_t, 3> OUTSIDE = {-1, -1, -1};

// Fractional coordinates held as `real`: float for the writers, double for coordinates given in
// double.
template <typename real>
std::array<std::int32_t, 3> cell_of(const map_grid& grid, const fractional_in<real>& f) {
    std::array<std::int32_t, 3> index{};
    for (std::size_t d = 0; d < 3; ++d) {
        // Without divisions along a direction the grid has no geometry there: nothing is inside.
        if (grid.divisions[d] == 0) return OUTSIDE;
        const double position = grid.position(d, f);
        // A point a hair outside a face of the map (the cosine of a right angle is -5.1e-12 with
        // the program's radian constant) belongs to the grid cell at that face. A coordinate
        // that is not finite lies outside.
        const double last = static_cast<double>(grid.points[d]) - 1.0;
        if (grid.points[d] < 2 || !in_grid_cells(position, last)) return OUTSIDE;
        index[d] = static_cast<std::int32_t>(grid_cell_index(position, last));
    }
    return index;
}

} // namespace

std::array<float, 3> grid_to_fractional(const map_header& header, std::int32_t i, std::int32_t j,
                                        std::int32_t k) {
    return grid_of(header).fractional_at<float>({i, j, k});
}

std::array<std::int32_t, 3> locate_grid_cell(const map_header& header, float fx, float fy,
                                             float fz) {
    return cell_of(grid_of(header), fractional_f{{fx, fy, fz}});
}

namespace {

// The density at fractional coordinates f (by cell axis): the cell search, then the weights from
// the fractional coordinates of the cell's planes, held as `real` like f.
template <typename real>
double interpolate_at(const map_grid& grid, const std::vector<map_section>& sections,
                      const fractional_in<real>& f) {
    const std::array<std::int32_t, 3> cell = cell_of(grid, f);
    if (cell[0] < 0) return 0.0;

    // The cell lies inside the map, so all eight corners are map points; the map reader makes
    // every section hold at least nxyzt[0] * nxyzt[1] values. Checked again here at little cost.
    const std::size_t k = static_cast<std::size_t>(cell[2]);
    const std::size_t across = static_cast<std::size_t>(grid.points[0]);
    const std::size_t at =
        static_cast<std::size_t>(cell[0]) + static_cast<std::size_t>(cell[1]) * across;
    if (k + 1 >= sections.size() || sections[k].values.size() <= at + across + 1 ||
        sections[k + 1].values.size() <= at + across + 1)
        return 0.0;
    const float* lower = sections[k].values.data() + at;
    const float* upper = sections[k + 1].values.data() + at;

    const fractional_in<real> low = grid.fractional_at<real>({cell[0], cell[1], cell[2]});
    const fractional_in<real> high = grid.fractional_at<real>(
        {std::int64_t{cell[0]} + 1, std::int64_t{cell[1]} + 1, std::int64_t{cell[2]} + 1});
    auto weight = [&](std::size_t d) {
        const std::size_t axis = grid.axis[d];
        return (static_cast<double>(f[axis]) - low[axis]) /
               (static_cast<double>(high[axis]) - low[axis]);
    };
    return trilinear(lower, upper, across, weight(0), weight(1), weight(2));
}

} // namespace

double interpolate_density(const cell_matrices& matrices, const map_header& header,
                           const std::vector<map_section>& sections, float x, float y, float z) {
    return interpolate_at(grid_of(header), sections,
                          fractional_of(matrices, cartesian_f{{x, y, z}}));
}

double interpolate_fractional(const map_header& header, const std::vector<map_section>& sections,
                              double fx, double fy, double fz) {
    return interpolate_at(grid_of(header), sections, fractional{{fx, fy, fz}});
}

double interpolate_fractional(const map_grid& grid, const std::vector<map_section>& sections,
                              const fractional& f) {
    return interpolate_at(grid, sections, f);
}

density_sampler::density_sampler(const cell_matrices& matrices, const map_header& header,
                                 const std::vector<map_section>& sections)
    : matrices_(matrices), header_(header), sections_(&sections) {
    const map_grid grid = grid_of(header, sections);
    for (std::size_t d = 0; d < 3; ++d)
        if (grid.divisions[d] == 0 || grid.points[d] < 2) return; // nothing inside
    // The map reader makes every section whole; a map put together otherwise gets the checks of
    // interpolate_density at every point.
    if (!grid.usable || grid.sections_given != grid.sections.size()) {
        mode_ = kind::general;
        by_plane_ = false;
        return;
    }
    lay_out(matrices, grid);
}

density_sampler::density_sampler(const cell_matrices& matrices, const map_header& header)
    : matrices_(matrices), header_(header) {
    map_grid grid = grid_of(header);
    for (std::size_t d = 0; d < 3; ++d)
        if (grid.divisions[d] == 0 || grid.points[d] < 2) return; // nothing inside
    grid.sections.assign(static_cast<std::size_t>(grid.points[2]), nullptr);
    lay_out(matrices, grid);
}

void density_sampler::lay_out(const cell_matrices& matrices, const map_grid& grid) {
    for (std::size_t d = 0; d < 3; ++d) {
        const std::size_t axis = grid.axis[d];
        for (std::size_t e = 0; e < 3; ++e)
            to_fractional_[d][e] = matrices.to_fractional[3 * axis + e];
        divisions_[d] = static_cast<double>(grid.divisions[d]);
        origin_[d] = static_cast<double>(grid.origin[d]);
        last_[d] = static_cast<double>(grid.points[d]) - 1.0;
        const auto points = static_cast<std::size_t>(grid.points[d]);
        planes_[d].resize(points);
        for (std::size_t i = 0; i < points; ++i) {
            grid_index index{};
            index[d] = static_cast<std::int64_t>(i);
            planes_[d][i] = grid.fractional_at<float>(index)[axis];
        }
        spacings_[d].resize(points - 1);
        for (std::size_t i = 0; i + 1 < points; ++i)
            spacings_[d][i] = static_cast<double>(planes_[d][i + 1]) - planes_[d][i];
    }
    across_ = static_cast<std::size_t>(grid.points[0]);
    section_values_ = grid.sections;
    mode_ = kind::tables;
    by_plane_ = grid.axis[2] == 2 && to_fractional_[2][0] == 0.0 && to_fractional_[2][1] == 0.0;
}

namespace {

// The steps of density_sampler::along, two points at a time: the fractional coordinates of the
// points along one grid direction, their cells (locate), their weights (weigh) and the
// interpolation inside a cell (interpolate). The SSE2 steps hold a point in each lane of a
// register; the portable steps take the same double operations lane by lane, so both give the
// same bits.

#if PELD_SAMPLER_SSE2
using two = __m128d;    // a value of each of two points
using two_in = __m128d; // all bits set in the lane of a point still inside
#else
struct two {
    double lane[2];
};
using two_in = int; // bit 0 for the first point inside, bit 1 for the second
#endif

// The cells of two points along one direction: the first in the low 32 bits.
using two_cells = std::uint64_t;

// The terms of one grid direction for a line, the same in both lanes: the fractional coordinate
// at t is float((m t + first_term) + second_term), the grid position divisions f - origin; a
// point is inside up to `high` and its cell index at most `top`.
struct direction_terms {
    two m, first_term, second_term, divisions, origin, high, top;
    const float* planes;
    const double* spacings;
};

#if PELD_SAMPLER_SSE2

inline two both(double value) {
    return _mm_set1_pd(value);
}
inline two_in both_inside() {
    return _mm_castsi128_pd(_mm_set1_epi32(-1));
}
// Bit 0 for the first point inside, bit 1 for the second.
inline int inside_bits(two_in in) {
    return _mm_movemask_pd(in);
}
inline void store(double* to, two values) {
    _mm_storeu_pd(to, values);
}
inline void store_first(double* to, two values) {
    _mm_storel_pd(to, values);
}

// The two points' t as doubles.
inline two times(float t0, float t1) {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(t0), _mm_set_ss(t1)));
}

template <bool SECOND_TERM>
inline two fractions(const direction_terms& d, two t) {
    two sum = _mm_add_pd(_mm_mul_pd(d.m, t), d.first_term);
    if constexpr (SECOND_TERM) sum = _mm_add_pd(sum, d.second_term);
    return _mm_cvtps_pd(_mm_cvtpd_ps(sum));
}

// The position, the test and the cell of two points from their fractional coordinates; `in`
// keeps the points inside. The test is in_grid_cells (false for NaN); grid_cell_index is a
// clamp, since the truncation of a position in [last - 1, last) is last - 1 as well (maxpd gives
// its second operand for NaN). A point outside gets some cell of the map, never used.
inline two_cells locate(const direction_terms& d, two fraction, two_in& in) {
    const __m128d p = _mm_sub_pd(_mm_mul_pd(d.divisions, fraction), d.origin);
    in = _mm_and_pd(in, _mm_and_pd(_mm_cmpge_pd(p, _mm_set1_pd(-GRID_EDGE_TOLERANCE)),
                                   _mm_cmple_pd(p, d.high)));
    const __m128d clamped = _mm_min_pd(_mm_max_pd(p, _mm_setzero_pd()), d.top);
    return static_cast<two_cells>(_mm_cvtsi128_si64(_mm_cvttpd_epi32(clamped)));
}

// The weights of two points in their cells; the weight down is held in float.
inline two weigh(const direction_terms& d, bool down, two fraction, two_cells cells) {
    const auto c0 = static_cast<std::uint32_t>(cells);
    const auto c1 = static_cast<std::uint32_t>(cells >> 32);
    const __m128d plane = _mm_set_pd(d.planes[c1], d.planes[c0]);
    const __m128d spacing = _mm_set_pd(d.spacings[c1], d.spacings[c0]);
    const __m128d w = _mm_div_pd(_mm_sub_pd(fraction, plane), spacing);
    return down ? _mm_cvtps_pd(_mm_cvtpd_ps(w)) : w;
}

// trilinear() with two corners of a row at once: the lanes hold the corner at offset 0 and the
// one at offset 1 (then across and across + 1), and every lane takes the steps of trilinear in
// its order, so the bits are the same. The weights down (already rounded to float) and along the
// section direction come in both lanes.
inline double interpolate(const float* lower, const float* upper, std::size_t across,
                          double w_across, two down, two section) {
    auto pair = [](const float* at) {
        return _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
    };
    auto along_section = [&](std::size_t offset) {
        const __m128d first = pair(lower + offset);
        return _mm_add_pd(first, _mm_mul_pd(section, _mm_sub_pd(pair(upper + offset), first)));
    };
    const __m128d near_row = along_section(0);     // c00, c10
    const __m128d far_row = along_section(across); // c01, c11
    // c10 rounded to float, c00 not.
    const __m128d rounded = _mm_cvtps_pd(_mm_cvtpd_ps(near_row));
    const __m128d start = _mm_move_sd(rounded, near_row);
    const __m128d both_rows = _mm_add_pd(start, _mm_mul_pd(down, _mm_sub_pd(far_row, start)));
    const float c0 = static_cast<float>(_mm_cvtsd_f64(both_rows));
    const double c1 = _mm_cvtsd_f64(_mm_unpackhi_pd(both_rows, both_rows));
    return c0 + w_across * (c1 - c0);
}

#else

// A double rounded to float. GCC 12 (-O2 and up) vectorises the lanes of a pair and then drops
// the rounding of a double -> float -> double conversion; a volatile float keeps it.
inline double rounded_to_float(double value) {
    volatile float held = static_cast<float>(value);
    return held;
}

inline two both(double value) {
    return {{value, value}};
}
inline two_in both_inside() {
    return 3;
}
inline int inside_bits(two_in in) {
    return in;
}
inline void store(double* to, two values) {
    to[0] = values.lane[0];
    to[1] = values.lane[1];
}
inline void store_first(double* to, two values) {
    to[0] = values.lane[0];
}

inline two times(float t0, float t1) {
    return {{t0, t1}};
}

template <bool SECOND_TERM>
inline two fractions(const direction_terms& d, two t) {
    two f{};
    for (std::size_t i = 0; i < 2; ++i) {
        double sum = d.m.lane[i] * t.lane[i] + d.first_term.lane[i];
        if constexpr (SECOND_TERM) sum = sum + d.second_term.lane[i];
        f.lane[i] = rounded_to_float(sum);
    }
    return f;
}

// The SSE2 step's test and clamp lane by lane: maxpd and minpd give their second operand unless
// the first is greater (less), so a NaN position takes cell 0, like an infinite one a cell of
// the map, never used.
inline two_cells locate(const direction_terms& d, two fraction, two_in& in) {
    two_cells cells = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const double p = d.divisions.lane[i] * fraction.lane[i] - d.origin.lane[i];
        if (!(p >= -GRID_EDGE_TOLERANCE && p <= d.high.lane[i])) in &= ~(1 << i);
        const double above = p > 0.0 ? p : 0.0;
        const double clamped = above < d.top.lane[i] ? above : d.top.lane[i];
        cells |= two_cells{static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped))}
                 << (32 * i);
    }
    return cells;
}

inline two weigh(const direction_terms& d, bool down, two fraction, two_cells cells) {
    two w{};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto c = static_cast<std::uint32_t>(cells >> (32 * i));
        w.lane[i] = (fraction.lane[i] - d.planes[c]) / d.spacings[c];
        if (down) w.lane[i] = rounded_to_float(w.lane[i]);
    }
    return w;
}

inline double interpolate(const float* lower, const float* upper, std::size_t across,
                          double w_across, two down, two section) {
    return trilinear(lower, upper, across, w_across, down.lane[0], section.lane[0]);
}

#endif

// The sums that give a line's fractional coordinate along each grid direction at t:
// float((m t + first_term) + second_term), the two terms added after the product in the order of
// at(): (v + p1) + p2, (p0 + v) + p2 (addition commutes) or (p0 + p1) + v.
struct line_sums {
    double m[3], first_term[3], second_term[3];
};

template <std::size_t AXIS>
line_sums sums_of(const std::array<std::array<double, 3>, 3>& to_fractional,
                  const std::array<std::array<double, 3>, 3>& product) {
    line_sums line{};
    for (std::size_t d = 0; d < 3; ++d) {
        line.m[d] = to_fractional[d][AXIS];
        const auto& p = product[d];
        line.first_term[d] = AXIS == 0 ? p[1] : AXIS == 1 ? p[0] : p[0] + p[1];
        line.second_term[d] = AXIS == 2 ? 0.0 : p[2];
    }
    return line;
}

// The fractional coordinate along direction d at t, as fractions() takes it.
template <bool SECOND_TERM>
float fraction_at(const line_sums& line, std::size_t d, float t) {
    double sum = line.m[d] * static_cast<double>(t) + line.first_term[d];
    if constexpr (SECOND_TERM) sum = sum + line.second_term[d];
    return static_cast<float>(sum);
}

constexpr std::size_t BATCH = 256; // the writers' stretches are one batch

// The directions along which the line's fractional coordinate cannot change within a batch of
// n points from `start` by `step`, and for each of them its cell, whether it is inside and its
// weight (at weight[d][0]). Bounds around the batch's running sums: each sum is within 2^-24 of
// its size of the exact one, so the sums lie within `slack` of start + i step.
template <bool SECOND_TERM>
void fix_directions(const line_sums& line, const direction_terms (&terms)[3], float start,
                    float step, std::size_t n, bool (&varies)[3], two_cells (&fixed_cells)[3],
                    two_in& fixed_in, double (&weight)[3][BATCH]) {
    const double s = start, span = static_cast<double>(step) * static_cast<double>(n - 1);
    if (std::isfinite(s) && std::isfinite(span)) {
        const double slack = (std::fabs(s) + std::fabs(span) + std::fabs(double{step})) *
                                 static_cast<double>(n) * 0x1p-22 +
                             0x1p-140;
        const double lowest = std::fmin(s, s + span) - slack;
        const double highest = std::fmax(s, s + span) + slack;
        float below = static_cast<float>(lowest), above = static_cast<float>(highest);
        if (static_cast<double>(below) > lowest) below = std::nextafter(below, -INFINITY);
        if (static_cast<double>(above) < highest) above = std::nextafter(above, INFINITY);
        for (std::size_t d = 0; d < 3; ++d) {
            const float f_low = fraction_at<SECOND_TERM>(line, d, below),
                        f_high = fraction_at<SECOND_TERM>(line, d, above);
            if (!(std::isfinite(f_low) && f_low != 0.0f &&
                  std::bit_cast<std::uint32_t>(f_low) == std::bit_cast<std::uint32_t>(f_high)))
                continue;
            varies[d] = false;
            const two fraction = both(f_low);
            fixed_cells[d] = locate(terms[d], fraction, fixed_in);
            store_first(weight[d], weigh(terms[d], d == 1, fraction, fixed_cells[d]));
        }
    }
}

} // namespace

template <std::size_t AXIS>
float density_sampler::along(const line<AXIS>& l, float start, float step, std::size_t count,
                             double* out) const {
    if (mode_ != kind::tables) {
        for (std::size_t i = 0; i < count; ++i, start = start + step) out[i] = at(l, start);
        return start;
    }
    // A batch of points at a time, two points to a step: the fractional coordinate, the grid
    // position and the cell of every point along each direction, the weights of the pairs with a
    // point inside and the list of those points; then their interpolation. Short loops of
    // independent points let the processor overlap many of them.
    //
    // A direction along which the line's fractional coordinate cannot change within the batch
    // is worked out once for the batch. The coordinate is a monotonic function of t (a product,
    // two sums and a rounding, each monotonic), so when it gives the same finite, nonzero float
    // at two bounds around every t of the batch, it gives that float at each of them, and with
    // it the same position, cell and weight. Along x the y and z coordinates do not depend on x
    // at all, and along y the z coordinate; in an orthogonal cell the others barely do.
    alignas(16) std::uint32_t list[BATCH];
    alignas(16) std::size_t corner[BATCH];    // the lower corner's offset in its section
    alignas(16) std::uint32_t section[BATCH]; // the lower section
    alignas(16) double weight[3][BATCH];
    const std::size_t across = across_;
    const float* const* const sections = l.sections;

    constexpr bool SECOND_TERM = AXIS != 2;
    const line_sums line = sums_of<AXIS>(to_fractional_, l.product);
    direction_terms terms[3];
    for (std::size_t d = 0; d < 3; ++d)
        terms[d] = {
            both(line.m[d]),      both(line.first_term[d]), both(line.second_term[d]),
            both(divisions_[d]),  both(origin_[d]),         both(last_[d] + GRID_EDGE_TOLERANCE),
            both(last_[d] - 1.0), planes_[d].data(),        spacings_[d].data()};

    for (std::size_t first = 0; first < count; first += BATCH) {
        const std::size_t n = count - first < BATCH ? count - first : BATCH;
        double* const values = out + first;

        bool varies[3] = {true, true, true};
        two_cells fixed_cells[3] = {};
        two_in fixed_in = both_inside();
        fix_directions<SECOND_TERM>(line, terms, start, step, n, varies, fixed_cells, fixed_in,
                                    weight);
        if (inside_bits(fixed_in) == 0) { // the whole batch lies outside
            for (std::size_t i = 0; i < n; ++i, start = start + step) values[i] = 0.0;
            continue;
        }

        // The pass over the pairs, made for each set of directions that vary so that the
        // loop tests none.
        // Inlined into each case: out of line, its loops would reach every local through the
        // closure.
        auto pairs = [&]<unsigned VARYING>() __attribute__((always_inline)) {
            std::size_t k = 0;
            for (std::size_t i = 0; i < n; i += 2) {
                // The running sum; the second lane of a last odd point repeats the first, and
                // its point is never listed.
                const float t0 = start;
                start = start + step;
                const float t1 = i + 1 < n ? start : t0;
                if (i + 1 < n) start = start + step;
                const two t = times(t0, t1);
                if (i + 1 < n)
                    store(values + i, both(0.0));
                else
                    values[i] = 0.0;
                two_in in = fixed_in;
                two fraction[3];
                two_cells cells[3];
                for (std::size_t d = 0; d < 3; ++d) {
                    if ((VARYING >> d & 1) == 0) {
                        cells[d] = fixed_cells[d];
                        continue;
                    }
                    fraction[d] = fractions<SECOND_TERM>(terms[d], t);
                    cells[d] = locate(terms[d], fraction[d], in);
                }
                const int mask = inside_bits(in);
                if (mask == 0) continue;
                for (std::size_t d = 0; d < 3; ++d)
                    if ((VARYING >> d & 1) != 0)
                        store(weight[d] + i, weigh(terms[d], d == 1, fraction[d], cells[d]));
                corner[i] = std::size_t{static_cast<std::uint32_t>(cells[0])} +
                            std::size_t{static_cast<std::uint32_t>(cells[1])} * across;
                corner[i + 1] = std::size_t{static_cast<std::uint32_t>(cells[0] >> 32)} +
                                std::size_t{static_cast<std::uint32_t>(cells[1] >> 32)} * across;
                section[i] = static_cast<std::uint32_t>(cells[2]);
                section[i + 1] = static_cast<std::uint32_t>(cells[2] >> 32);
                list[k] = static_cast<std::uint32_t>(i);
                k += static_cast<std::size_t>(mask & 1);
                list[k] = static_cast<std::uint32_t>(i + 1);
                k += i + 1 < n ? static_cast<std::size_t>(mask >> 1) : 0;
            }
            // The interpolation of the points inside. A fixed direction's weight (and, for
            // the section direction, its pair of sections) is taken once, out of the loop.
            const double fixed_across = (VARYING & 1) == 0 ? weight[0][0] : 0.0;
            const two fixed_down = both((VARYING & 2) == 0 ? weight[1][0] : 0.0);
            const two fixed_section = both((VARYING & 4) == 0 ? weight[2][0] : 0.0);
            // The table is read only at the sections of points inside: a line of a map read as
            // it is sampled holds no others.
            const float* const fixed_lower =
                (VARYING & 4) == 0 ? sections[static_cast<std::uint32_t>(fixed_cells[2])] : nullptr;
            const float* const fixed_upper =
                (VARYING & 4) == 0 ? sections[static_cast<std::uint32_t>(fixed_cells[2]) + 1]
                                   : nullptr;
            for (std::size_t j = 0; j < k; ++j) {
                const std::size_t i = list[j];
                const std::size_t at = corner[i];
                const float* lower = fixed_lower;
                const float* upper = fixed_upper;
                if constexpr ((VARYING & 4) != 0) {
                    lower = sections[section[i]];
                    upper = sections[section[i] + 1];
                }
                values[i] = interpolate(lower + at, upper + at, across,
                                        (VARYING & 1) != 0 ? weight[0][i] : fixed_across,
                                        (VARYING & 2) != 0 ? both(weight[1][i]) : fixed_down,
                                        (VARYING & 4) != 0 ? both(weight[2][i]) : fixed_section);
            }
        };
        // One instance of the pass for each of the eight sets of directions that vary.
        const unsigned varying =
            (varies[0] ? 1u : 0u) | (varies[1] ? 2u : 0u) | (varies[2] ? 4u : 0u);
        [&]<unsigned... SET>(std::integer_sequence<unsigned, SET...>) {
            ((varying == SET ? pairs.template operator()<SET>() : void()), ...);
        }
        (std::make_integer_sequence<unsigned, 8>{});
    }
    return start;
}

template float density_sampler::along(const line<0>&, float, float, std::size_t, double*) const;
template float density_sampler::along(const line<1>&, float, float, std::size_t, double*) const;
template float density_sampler::along(const line<2>&, float, float, std::size_t, double*) const;

double density_sampler::at_without_tables(float x, float y, float z) const {
    if (mode_ == kind::nothing_inside) return 0.0;
    return interpolate_density(matrices_, header_, *sections_, x, y, z);
}

cartesian_box cartesian_bounds(const unit_cell& cell, const cell_matrices& matrices,
                               const map_header& header) {
    const map_grid grid = grid_of(header);
    cartesian_box box;
    box.xmin = box.ymin = box.zmin = 1.0e7f;
    box.xmax = box.ymax = box.zmax = -1.0e7f;
    const std::array<std::int64_t, 3> last = {std::int64_t{header.nxyzt[0]} - 1,
                                              std::int64_t{header.nxyzt[1]} - 1,
                                              std::int64_t{header.nxyzt[2]} - 1};
    for (std::int64_t kc = 0; kc < 2; ++kc)
        for (std::int64_t jc = 0; jc < 2; ++jc)
            for (std::int64_t ic = 0; ic < 2; ++ic) {
                const auto f =
                    grid.fractional_at<float>({ic * last[0], jc * last[1], kc * last[2]});
                const cartesian_f p = cartesian_of(matrices, f);
                if (p[0] < box.xmin) box.xmin = p[0];
                if (p[0] > box.xmax) box.xmax = p[0];
                if (p[1] < box.ymin) box.ymin = p[1];
                if (p[1] > box.ymax) box.ymax = p[1];
                if (p[2] < box.zmin) box.zmin = p[2];
                if (p[2] > box.zmax) box.zmax = p[2];
            }
    box.xstep = static_cast<float>(static_cast<double>(cell.a) / header.nxyzi[0]);
    box.ystep = static_cast<float>(static_cast<double>(cell.b) / header.nxyzi[1]);
    box.zstep = static_cast<float>(static_cast<double>(cell.c) / header.nxyzi[2]);
    return box;
}

} // namespace peld
