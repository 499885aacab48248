#include "geometry/peak_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

// gemmi's headers carry pocketfft; the program runs it on one thread, and without its vectorised
// loops, whose buffers come from aligned_alloc with sizes that are no multiple of the alignment,
// as C11 requires them to be (AddressSanitizer refuses them); the plain loops take malloc's and
// cost a fifth more time.
#ifndef POCKETFFT_NO_MULTITHREADING
#define POCKETFFT_NO_MULTITHREADING
#endif
#ifndef POCKETFFT_NO_VECTORS
#define POCKETFFT_NO_VECTORS
#endif
// MinGW's g++ sees a value of the Bluestein transform as maybe used before it is set, wrongly.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gemmi/third_party/pocketfft_hdronly.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace peld {

namespace {

using vector3 = std::array<double, 3>;
using matrix3 = std::array<std::array<double, 3>, 3>;

constexpr std::size_t MOST_SAMPLES = 2 * cell_series::SERIES_HALF + 1;

// The series' samples are twice as fine as the series varies; a Kaiser-windowed sinc of 10
// samples on each side is then within 2e-8 of the largest value of the series (measured on
// random series up to the grid's Nyquist frequency).
constexpr double SERIES_REACH = 10;
constexpr double SERIES_SHAPE = 15.75;
// Over the grid points themselves, the window's shape that serves a series whose highest
// frequency is about two thirds of the grid's Nyquist frequency best (a map of step d_min / 3).
constexpr double GRID_SHAPE_PER_REACH = 1.1;

// I0(x), I1(x) / x and (I0(x) - 2 I1(x) / x) / x^2 by their power series in q = x^2 / 4, whose
// terms are all positive.
struct bessel_terms {
    double i0 = 1, a = 0.5, b = 0.125;
};

bessel_terms bessel_of(double x) {
    const double q = x * x / 4;
    double term = 1;             // q^k / (k!)^2
    double i0 = 1, a = 1, b = 0; // a: 2 I1 / x, b: 4 (I0 - 2 I1 / x) / x^2
    double lower = 1;            // q^(k - 1) / (k!)^2
    for (int k = 1; k < 300; ++k) {
        if (k > 1) lower *= q / (static_cast<double>(k) * k);
        term *= q / (static_cast<double>(k) * k);
        i0 += term;
        a += term / (k + 1);
        b += lower * k / (k + 1);
        if (term < 1e-17 * i0) break;
    }
    return {i0, a / 2, b / 4};
}

// The weights of the samples along one direction for a position x (in samples from the block's
// first): value, first and second derivative, for samples first .. first + count - 1.
struct axis_weights {
    std::size_t first = 0, count = 0;
    std::array<std::array<double, MOST_SAMPLES>, 3> w{};
};

// sinc(t) = sin(pi t) / (pi t) with its first two derivatives.
vector3 sinc_of(double t) {
    const double pi = std::numbers::pi;
    if (std::fabs(t) < 1e-3) {
        const double p2 = pi * pi, t2 = t * t;
        return {1 - p2 * t2 / 6 + p2 * p2 * t2 * t2 / 120, -p2 * t / 3 + p2 * p2 * t * t2 / 30,
                -p2 / 3 + p2 * p2 * t2 / 10};
    }
    const double s = std::sin(pi * t) / (pi * t);
    const double d1 = (std::cos(pi * t) - s) / t;
    return {s, d1, -pi * pi * s - 2 * d1 / t};
}

// sinc(t) w(t) with the Kaiser window w(t) = I0(beta sqrt(1 - (t / reach)^2)) / I0(beta), norm
// being I0(beta).
vector3 kaiser_sinc(double t, double reach, double beta, double norm) {
    const double s = t / reach;
    if (!(std::fabs(s) < 1)) return {0, 0, 0};
    const double u = beta * std::sqrt(1 - s * s);
    const bessel_terms at = bessel_of(u);
    // At the edge the window is 1 / I0(beta) (6e-7 for the series' shape): small enough that a
    // sample entering or leaving the sum changes nothing that matters, and taking it away
    // would spoil the window's spectrum by as much.
    const double k = beta * beta / (reach * reach);
    const double w = at.i0 / norm;
    const double w1 = -k * t * at.a / norm;
    const double w2 = -k * (at.a - k * t * t * at.b) / norm;
    const vector3 c = sinc_of(t);
    return {c[0] * w, c[1] * w + c[0] * w1, c[2] * w + 2 * c[1] * w1 + c[0] * w2};
}

axis_weights kaiser_weights(double x, std::size_t samples, double reach, double beta) {
    axis_weights a;
    const auto lo = static_cast<std::ptrdiff_t>(std::ceil(x - reach));
    const auto hi = static_cast<std::ptrdiff_t>(std::floor(x + reach));
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(lo, 0);
    const std::ptrdiff_t last =
        std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(samples) - 1);
    a.first = static_cast<std::size_t>(first);
    a.count = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
    const double norm = bessel_of(beta).i0; // I0(beta)
    for (std::size_t n = 0; n < a.count; ++n) {
        const vector3 k = kaiser_sinc(x - static_cast<double>(a.first + n), reach, beta, norm);
        for (std::size_t d = 0; d < 3; ++d) a.w[d][n] = k[d];
    }
    return a;
}

// The polynomial through all the samples (3, 5 or 7 of them): Lagrange's basis, each basis
// polynomial's coefficients found by multiplying out its factors.
axis_weights polynomial_weights(double x, std::size_t samples) {
    axis_weights a;
    a.count = samples;
    for (std::size_t j = 0; j < samples; ++j) {
        std::array<double, MOST_SAMPLES> c{}; // coefficients of prod (t - m) / (j - m)
        c[0] = 1;
        std::size_t degree = 0;
        for (std::size_t m = 0; m < samples; ++m) {
            if (m == j) continue;
            const double scale = 1.0 / (static_cast<double>(j) - static_cast<double>(m));
            ++degree; // times (t - m): every coefficient up to the new degree changes
            for (std::size_t e = degree + 1; e-- > 0;) {
                const double lower = e > 0 ? c[e - 1] : 0.0;
                c[e] = (lower - static_cast<double>(m) * c[e]) * scale;
            }
        }
        double v = 0, d1 = 0, d2 = 0;
        for (std::size_t e = degree + 1; e-- > 0;) {
            d2 = d2 * x + 2 * d1;
            d1 = d1 * x + v;
            v = v * x + c[e];
        }
        a.w[0][j] = v;
        a.w[1][j] = d1;
        a.w[2][j] = d2;
    }
    return a;
}

struct local_value {
    double f = 0;
    vector3 g{};
    matrix3 h{};
};

// The block's density at offset u (grid steps from its centre), with its gradient and Hessian
// per grid step.
local_value evaluate(const density_block& block, const vector3& u) {
    std::array<axis_weights, 3> axes;
    std::array<std::size_t, 3> n{};
    for (std::size_t d = 0; d < 3; ++d) {
        n[d] = static_cast<std::size_t>(2 * block.half[d] + 1);
        const double x = block.half[d] + u[d] * block.per_step;
        if (block.series) {
            axes[d] = kaiser_weights(x, n[d], SERIES_REACH, SERIES_SHAPE);
        } else if (block.half[d] >= 4) {
            const double reach = block.half[d] - 1;
            axes[d] = kaiser_weights(x, n[d], reach, GRID_SHAPE_PER_REACH * reach);
        } else {
            axes[d] = polynomial_weights(x, n[d]);
        }
        const double p = block.per_step;
        for (std::size_t m = 0; m < axes[d].count; ++m) {
            axes[d].w[1][m] *= p;
            axes[d].w[2][m] *= p * p;
        }
    }
    // Along direction 0 first (value, first and second derivative), then 1, then 2.
    std::array<double, 10> sum{}; // f, g0, g1, g2, h00, h11, h22, h01, h02, h12
    const axis_weights &a0 = axes[0], &a1 = axes[1], &a2 = axes[2];
    for (std::size_t c = 0; c < a2.count; ++c) {
        std::array<double, 6> plane{}; // by (order along 0, order along 1): 00 10 20 01 11 02
        for (std::size_t b = 0; b < a1.count; ++b) {
            const float* row =
                block.values.data() + a0.first + n[0] * (a1.first + b + n[1] * (a2.first + c));
            double r0 = 0, r1 = 0, r2 = 0;
            for (std::size_t m = 0; m < a0.count; ++m) {
                r0 += row[m] * a0.w[0][m];
                r1 += row[m] * a0.w[1][m];
                r2 += row[m] * a0.w[2][m];
            }
            const double w0 = a1.w[0][b], w1 = a1.w[1][b], w2 = a1.w[2][b];
            plane[0] += r0 * w0;
            plane[1] += r1 * w0;
            plane[2] += r2 * w0;
            plane[3] += r0 * w1;
            plane[4] += r1 * w1;
            plane[5] += r0 * w2;
        }
        const double w0 = a2.w[0][c], w1 = a2.w[1][c], w2 = a2.w[2][c];
        sum[0] += plane[0] * w0;
        sum[1] += plane[1] * w0;
        sum[2] += plane[3] * w0;
        sum[3] += plane[0] * w1;
        sum[4] += plane[2] * w0;
        sum[5] += plane[5] * w0;
        sum[6] += plane[0] * w2;
        sum[7] += plane[4] * w0;
        sum[8] += plane[1] * w1;
        sum[9] += plane[3] * w1;
    }
    local_value v;
    v.f = sum[0] + block.level;
    v.g = {sum[1], sum[2], sum[3]};
    v.h = {{{sum[4], sum[7], sum[8]}, {sum[7], sum[5], sum[9]}, {sum[8], sum[9], sum[6]}}};
    return v;
}

// The solution of m x = r for a symmetric m, by its adjugate; nothing when m is singular.
bool solve(const matrix3& m, const vector3& r, vector3& x) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[1][2];
    const double c01 = m[1][2] * m[0][2] - m[0][1] * m[2][2];
    const double c02 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double c11 = m[0][0] * m[2][2] - m[0][2] * m[0][2];
    const double c12 = m[0][1] * m[0][2] - m[0][0] * m[1][2];
    const double c22 = m[0][0] * m[1][1] - m[0][1] * m[0][1];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    const matrix3 adj = {{{c00, c01, c02}, {c01, c11, c12}, {c02, c12, c22}}};
    for (std::size_t d = 0; d < 3; ++d)
        x[d] = (adj[d][0] * r[0] + adj[d][1] * r[1] + adj[d][2] * r[2]) / det;
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

// Whether a symmetric matrix is negative definite: the leading minors of -m all positive.
bool negative_definite(const matrix3& m) {
    const double m2 = m[0][0] * m[1][1] - m[0][1] * m[0][1];
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[1][2]) -
                       m[0][1] * (m[0][1] * m[2][2] - m[1][2] * m[0][2]) +
                       m[0][2] * (m[0][1] * m[1][2] - m[1][1] * m[0][2]);
    return m[0][0] < 0 && m2 > 0 && det < 0;
}

} // namespace

refined_extremum refine_extremum(const density_block& block, double centre, bool maximum) {
    const double s = maximum ? 1.0 : -1.0; // the search maximises s f
    refined_extremum best;
    best.height = centre;
    vector3 u{};
    double value = s * centre;
    constexpr int MOST_STEPS = 60;
    for (int step = 0; step < MOST_STEPS; ++step) {
        const local_value at = evaluate(block, u);
        vector3 g{};
        matrix3 h{};
        for (std::size_t d = 0; d < 3; ++d) {
            g[d] = s * at.g[d];
            for (std::size_t e = 0; e < 3; ++e) h[d][e] = s * at.h[d][e];
        }
        // Newton's step where the density curves down all round; elsewhere the Hessian is
        // shifted down past its largest eigenvalue (bounded by Gershgorin's discs) so that the
        // step goes uphill.
        if (!negative_definite(h)) {
            double top = 0, size = 0;
            for (std::size_t d = 0; d < 3; ++d) {
                double disc = h[d][d];
                for (std::size_t e = 0; e < 3; ++e) {
                    if (e != d) disc += std::fabs(h[d][e]);
                    size = std::max(size, std::fabs(h[d][e]));
                }
                top = std::max(top, disc);
            }
            const double shift = top + 1e-3 * size + 1e-300;
            for (std::size_t d = 0; d < 3; ++d) h[d][d] -= shift;
        }
        vector3 move{};
        if (!solve(h, {-g[0], -g[1], -g[2]}, move)) break;
        // Within one grid step of the grid point: a direction at its bound that the step
        // would leave is held, and the step is shortened to stay inside.
        for (std::size_t d = 0; d < 3; ++d)
            if ((u[d] >= 1 && move[d] > 0) || (u[d] <= -1 && move[d] < 0)) move[d] = 0;
        double scale = 1;
        for (std::size_t d = 0; d < 3; ++d) {
            if (u[d] + move[d] > 1) scale = std::min(scale, (1 - u[d]) / move[d]);
            if (u[d] + move[d] < -1) scale = std::min(scale, (-1 - u[d]) / move[d]);
        }
        bool taken = false;
        for (int halving = 0; halving < 30 && !taken; ++halving, scale /= 2) {
            vector3 next{};
            for (std::size_t d = 0; d < 3; ++d)
                next[d] = std::clamp(u[d] + scale * move[d], -1.0, 1.0);
            const double v = s * evaluate(block, next).f;
            if (v > value) {
                const double moved = std::max({std::fabs(next[0] - u[0]), std::fabs(next[1] - u[1]),
                                               std::fabs(next[2] - u[2])});
                u = next;
                value = v;
                taken = true;
                best.offset = u;
                best.height = s * v;
                if (moved < 1e-9) return best;
            }
        }
        if (!taken) break;
    }
    return best;
}

namespace {

using period_index = std::array<std::int64_t, 3>;

// The period's points along each direction, and the size of its half-spectrum's rows (along
// direction 0) and sections.
struct period_grid {
    std::array<std::int64_t, 3> n{};
    std::array<std::size_t, 3> un{};
    std::size_t half0 = 0, plane = 0;

    std::size_t wrap(std::int64_t g, std::size_t d) const {
        g %= n[d];
        return static_cast<std::size_t>(g < 0 ? g + n[d] : g);
    }
};

period_grid period_of(const expanded_cell& cell) {
    period_grid g;
    for (std::size_t d = 0; d < 3; ++d) {
        g.n[d] = cell.size[d];
        g.un[d] = static_cast<std::size_t>(g.n[d]);
    }
    g.half0 = g.un[0] / 2 + 1;
    g.plane = g.half0 * g.un[1];
    return g;
}

constexpr std::int64_t H = cell_series::SERIES_HALF;

// The samples of direction d, for a shift of s half steps, that come from grid index g of that
// direction: sample f + H lies (f - s) / 2 whole steps and the shift from the centre.
struct axis_sample {
    std::size_t index, sample;
};

std::pair<std::array<axis_sample, MOST_SAMPLES>, std::size_t>
samples_of(const period_grid& g, const period_index& p, std::size_t d, int s) {
    std::array<axis_sample, MOST_SAMPLES> list{};
    std::size_t count = 0;
    for (std::int64_t f = -H; f <= H; ++f)
        if (((f % 2) + 2) % 2 == s)
            list[count++] = {g.wrap(p[d] + (f - s) / 2, d), static_cast<std::size_t>(f + H)};
    return std::pair{list, count};
}

// The blocks around the points, holding at the grid points the cell's own values less the mean.
std::vector<density_block> grid_point_blocks(const expanded_cell& cell, const period_grid& g,
                                             const std::vector<period_index>& at, double mean) {
    constexpr std::size_t SIDE = MOST_SAMPLES;
    std::vector<density_block> out(at.size());
    for (density_block& b : out) {
        b.half = {H, H, H};
        b.per_step = 2;
        b.series = true;
        b.level = mean;
        b.values.assign(SIDE * SIDE * SIDE, 0.0f);
    }
    const std::array<std::size_t, 3>& un = g.un;
    for (std::size_t p = 0; p < at.size(); ++p) {
        const auto [zs, nz] = samples_of(g, at[p], 2, 0);
        const auto [ys, ny] = samples_of(g, at[p], 1, 0);
        const auto [xs, nx] = samples_of(g, at[p], 0, 0);
        for (std::size_t c = 0; c < nz; ++c)
            for (std::size_t b = 0; b < ny; ++b) {
                const float* row = cell.values.data() + un[0] * (ys[b].index + un[1] * zs[c].index);
                float* to = out[p].values.data() + SIDE * (ys[b].sample + SIDE * zs[c].sample);
                for (std::size_t a = 0; a < nx; ++a)
                    to[xs[a].sample] = static_cast<float>(row[xs[a].index] - mean);
            }
    }
    return out;
}

// The rows of each section that some block reaches.
std::vector<std::vector<std::size_t>> rows_reached(const period_grid& g,
                                                   const std::vector<period_index>& at) {
    const std::array<std::size_t, 3>& un = g.un;
    std::vector<std::vector<std::size_t>> rows_of(un[2]);
    std::vector<unsigned char> reached(un[1] * un[2], 0);
    for (const auto& p : at)
        for (std::int64_t c = -H / 2; c <= H / 2; ++c)
            for (std::int64_t b = -H / 2; b <= H / 2; ++b)
                reached[g.wrap(p[1] + b, 1) + un[1] * g.wrap(p[2] + c, 2)] = 1;
    for (std::size_t k = 0; k < un[2]; ++k)
        for (std::size_t j = 0; j < un[1]; ++j)
            if (reached[j + un[1] * k] != 0) rows_of[k].push_back(j);
    return rows_of;
}

// exp(pi i h / n) for each index of a direction: the series half a step further on. A Nyquist
// term h = n / 2 of an even n stands for cos(pi x) in the series, which is 0 half-way between
// grid points.
std::array<std::vector<std::complex<float>>, 3> half_step_phases(const period_grid& g) {
    const std::array<std::int64_t, 3>& n = g.n;
    std::array<std::vector<std::complex<float>>, 3> phase;
    for (std::size_t d = 0; d < 3; ++d) {
        const std::size_t count = d == 0 ? g.half0 : g.un[d];
        phase[d].resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto h =
                static_cast<std::int64_t>(i) - (2 * static_cast<std::int64_t>(i) > n[d] ? n[d] : 0);
            const double angle =
                std::numbers::pi * static_cast<double>(h) / static_cast<double>(n[d]);
            phase[d][i] = n[d] % 2 == 0 && 2 * h == n[d]
                              ? std::complex<float>(0.0f)
                              : std::complex<float>(static_cast<float>(std::cos(angle)),
                                                    static_cast<float>(std::sin(angle)));
        }
    }
    return phase;
}

} // namespace

cell_series::cell_series(const expanded_cell& cell) : cell_(cell) {
    double sum = 0;
    for (const float v : cell.values) sum += v;
    mean_ = cell.values.empty() ? 0.0 : sum / static_cast<double>(cell.values.size());
}

std::vector<density_block>
cell_series::blocks(const std::vector<std::array<std::int64_t, 3>>& at) const {
    constexpr std::size_t SIDE = MOST_SAMPLES;
    const period_grid g = period_of(cell_);
    const std::array<std::size_t, 3>& un = g.un;
    const std::size_t half0 = g.half0, plane = g.plane;
    const auto samples = [&](const period_index& p, std::size_t d, int s) {
        return samples_of(g, p, d, s);
    };
    std::vector<density_block> out = grid_point_blocks(cell_, g, at, mean_);
    const std::vector<std::vector<std::size_t>> rows_of = rows_reached(g, at);
    const std::array<std::vector<std::complex<float>>, 3> phase = half_step_phases(g);

    // One half-spectrum of the cell at a time, in single precision as the map's values are, and
    // one section of it, so that the series takes about as much memory as the cell's grid: for
    // each shift along the sections the spectrum is made again from the grid and transformed
    // back along the sections in place; then each section that a block reaches along its rows,
    // and the rows that a block reaches along them.
    const auto complex = static_cast<std::ptrdiff_t>(sizeof(std::complex<float>));
    const auto real = static_cast<std::ptrdiff_t>(sizeof(float));
    const pocketfft::stride_t real_stride = {real * static_cast<std::ptrdiff_t>(un[0] * un[1]),
                                             real * static_cast<std::ptrdiff_t>(un[0]), real};
    const pocketfft::stride_t spectrum_stride = {complex * static_cast<std::ptrdiff_t>(plane),
                                                 complex * static_cast<std::ptrdiff_t>(half0),
                                                 complex};
    const pocketfft::stride_t section_stride = {complex * static_cast<std::ptrdiff_t>(half0),
                                                complex};
    std::vector<std::complex<float>> spectrum(plane * un[2]), section(plane), kept(plane);
    std::vector<float> values(un[0] * un[1]);
    std::vector<std::size_t> row_place(un[1]);
    for (int s2 = 0; s2 < 2; ++s2) {
        pocketfft::r2c<float>({un[2], un[1], un[0]}, real_stride, spectrum_stride, {0, 1, 2},
                              pocketfft::FORWARD, cell_.values.data(), spectrum.data(),
                              static_cast<float>(1.0 / static_cast<double>(cell_.values.size())));
        spectrum[0] = 0.0f; // the mean, taken out
        if (s2 != 0)
            for (std::size_t k = 0; k < un[2]; ++k)
                for (std::size_t m = 0; m < plane; ++m) spectrum[m + plane * k] *= phase[2][k];
        pocketfft::c2c<float>({un[2], un[1], half0}, spectrum_stride, spectrum_stride, {0},
                              pocketfft::BACKWARD, spectrum.data(), spectrum.data(), 1.0f);
        for (std::size_t k = 0; k < un[2]; ++k) {
            const std::vector<std::size_t>& rows = rows_of[k];
            if (rows.empty()) continue;
            for (std::size_t r = 0; r < rows.size(); ++r) row_place[rows[r]] = r;
            for (int s1 = 0; s1 < 2; ++s1) {
                const std::complex<float>* from = spectrum.data() + plane * k;
                for (std::size_t j = 0; j < un[1]; ++j)
                    for (std::size_t h = 0; h < half0; ++h)
                        section[h + half0 * j] =
                            s1 != 0 ? from[h + half0 * j] * phase[1][j] : from[h + half0 * j];
                pocketfft::c2c<float>({un[1], half0}, section_stride, section_stride, {0},
                                      pocketfft::BACKWARD, section.data(), section.data(), 1.0f);
                for (int s0 = 0; s0 < 2; ++s0) {
                    if (s0 == 0 && s1 == 0 && s2 == 0) continue; // the grid points, above
                    for (std::size_t r = 0; r < rows.size(); ++r)
                        for (std::size_t h = 0; h < half0; ++h) {
                            const std::complex<float> v = section[h + half0 * rows[r]];
                            kept[h + half0 * r] = s0 != 0 ? v * phase[0][h] : v;
                        }
                    pocketfft::c2r<float>({rows.size(), un[0]}, section_stride,
                                          {real * static_cast<std::ptrdiff_t>(un[0]), real}, 1,
                                          pocketfft::BACKWARD, kept.data(), values.data(), 1.0f);
                    for (std::size_t p = 0; p < at.size(); ++p) {
                        const auto [zs, nz] = samples(at[p], 2, s2);
                        const auto [ys, ny] = samples(at[p], 1, s1);
                        const auto [xs, nx] = samples(at[p], 0, s0);
                        for (std::size_t c = 0; c < nz; ++c) {
                            if (zs[c].index != k) continue;
                            for (std::size_t b = 0; b < ny; ++b) {
                                const float* row = values.data() + un[0] * row_place[ys[b].index];
                                float* to = out[p].values.data() +
                                            SIDE * (ys[b].sample + SIDE * zs[c].sample);
                                for (std::size_t a = 0; a < nx; ++a)
                                    to[xs[a].sample] = row[xs[a].index];
                            }
                        }
                    }
                }
            }
        }
    }
    return out;
}

} // namespace peld
