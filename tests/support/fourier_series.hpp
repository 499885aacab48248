#pragma once
// Fourier maps as GSAS computes them, for the peak search's tests: the structure factors of a
// few atoms (each image under the space group's operations), every reflection out to a
// resolution but F000, and the series they sum to, evaluated exactly with its gradient and
// Hessian. The truth a test holds a refined peak to is this series' own maximum or minimum,
// found here by Newton's method; nothing is taken from the program.
#include "gaussian_map.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace peld::test {

struct series_atom {
    frac3 site;
    double electrons; // Z, the form factor at s = 0
    double b;         // the displacement parameter B, A^2
};

struct reflection {
    std::array<int, 3> h;
    double re, im; // F(h); F(-h) is its conjugate and is summed with it
};

struct series_value {
    double f = 0;
    frac3 g{};                                  // per unit of fractional coordinate
    std::array<std::array<double, 3>, 3> hes{}; // the same
};

// The reciprocal metric: 1 / d^2 = h^T G^-1 h for the cell's metric G.
inline std::array<std::array<double, 3>, 3> reciprocal_metric(const cell_metric& m) {
    const auto& g = m.g;
    const double c00 = g[1][1] * g[2][2] - g[1][2] * g[2][1];
    const double c01 = g[1][2] * g[2][0] - g[1][0] * g[2][2];
    const double c02 = g[1][0] * g[2][1] - g[1][1] * g[2][0];
    const double det = g[0][0] * c00 + g[0][1] * c01 + g[0][2] * c02;
    std::array<std::array<double, 3>, 3> inv{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            inv[j][i] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
        }
    return inv;
}

struct fourier_series {
    cell_metric metric;
    double volume = 1;
    std::vector<reflection> reflections; // one of each Friedel pair

    // The structure factors of the atoms and their images under `ops`, every reflection with
    // d >= d_min but F000. The form factor is one Gaussian Z exp(-b s^2) in
    // s = sin(theta) / lambda, b = 10.6 / Z^0.4 A^2, which follows the X-ray form factors of
    // International Tables C at s = 0.5 to within a tenth for H, O, Si and Pb (0.07, 0.29, 0.43
    // and 0.61 of Z there), times the Debye-Waller factor exp(-B s^2).
    fourier_series(const cell_metric& m, const std::vector<series_atom>& atoms,
                   const std::vector<fractional_op>& ops, double d_min)
        : metric(m) {
        const auto& g = m.g;
        volume = std::sqrt(g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[1][2]) -
                           g[0][1] * (g[0][1] * g[2][2] - g[1][2] * g[0][2]) +
                           g[0][2] * (g[0][1] * g[1][2] - g[1][1] * g[0][2]));
        const auto r = reciprocal_metric(m);
        std::array<int, 3> most{};
        for (int a = 0; a < 3; ++a)
            most[a] = static_cast<int>(std::sqrt(g[a][a]) / d_min * 1.5) + 2;
        for (int h = -most[0]; h <= most[0]; ++h)
            for (int k = -most[1]; k <= most[1]; ++k)
                for (int l = -most[2]; l <= most[2]; ++l) {
                    // One of each pair: the first nonzero index positive.
                    if (!(h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0))))) continue;
                    const double hh[3] = {double(h), double(k), double(l)};
                    double inv_d2 = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) inv_d2 += hh[i] * r[i][j] * hh[j];
                    if (inv_d2 > 1 / (d_min * d_min)) continue;
                    const double s2 = inv_d2 / 4;
                    reflection f{{h, k, l}, 0, 0};
                    for (const series_atom& atom : atoms) {
                        const double form = 10.6 / std::pow(atom.electrons, 0.4);
                        const double scale = atom.electrons * std::exp(-(form + atom.b) * s2);
                        std::vector<frac3> seen;
                        for (const fractional_op& op : ops) {
                            const frac3 x = op(atom.site);
                            bool repeated = false;
                            for (const frac3& y : seen) repeated |= m.distance(x, y) < 1e-6;
                            if (repeated) continue;
                            seen.push_back(x);
                            const double phase =
                                2 * std::numbers::pi * (h * x[0] + k * x[1] + l * x[2]);
                            f.re += scale * std::cos(phase);
                            f.im += scale * std::sin(phase);
                        }
                    }
                    reflections.push_back(f);
                }
    }

    // rho(x) = (1 / V) sum over all h but 0 of F(h) exp(-2 pi i h.x), with its derivatives.
    series_value operator()(const frac3& x) const {
        series_value v;
        const double two_pi = 2 * std::numbers::pi;
        for (const reflection& f : reflections) {
            const double h[3] = {double(f.h[0]), double(f.h[1]), double(f.h[2])};
            const double phase = two_pi * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2]);
            const double c = std::cos(phase), s = std::sin(phase);
            // Pair (h, -h): 2 Re(F e^{-i phase}) = 2 (re c + im s).
            const double value = 2 * (f.re * c + f.im * s);
            const double slope = 2 * (-f.re * s + f.im * c); // d / d phase
            v.f += value;
            for (int a = 0; a < 3; ++a) {
                v.g[a] += slope * two_pi * h[a];
                for (int b = 0; b < 3; ++b) v.hes[a][b] -= value * two_pi * two_pi * h[a] * h[b];
            }
        }
        v.f /= volume;
        for (int a = 0; a < 3; ++a) {
            v.g[a] /= volume;
            for (int b = 0; b < 3; ++b) v.hes[a][b] /= volume;
        }
        return v;
    }
};

// Newton's method on a density with derivatives from `start` to its maximum (sign 1) or
// minimum (sign -1), each step halved until it goes the right way; where the density does not
// curve the right way all round (Newton's step would head for a saddle), a step up (down) the
// gradient instead.
template <class Density>
frac3 newton_extremum(const Density& density, frac3 x, double sign) {
    for (int step = 0; step < 100; ++step) {
        const series_value v = density(x);
        std::array<std::array<double, 3>, 3> m{};
        frac3 r{};
        for (int a = 0; a < 3; ++a) {
            r[a] = -sign * v.g[a];
            for (int b = 0; b < 3; ++b) m[a][b] = sign * v.hes[a][b];
        }
        // Solve m d = r by Cramer's rule.
        const auto det3 = [](const std::array<std::array<double, 3>, 3>& q) {
            return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                   q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
                   q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
        };
        const double det = det3(m);
        // m negative definite: its leading minors alternate in sign from negative.
        const bool curved = m[0][0] < 0 && m[0][0] * m[1][1] - m[0][1] * m[1][0] > 0 && det < 0;
        frac3 d{};
        if (curved) {
            for (int c = 0; c < 3; ++c) {
                auto q = m;
                for (int a = 0; a < 3; ++a) q[a][c] = r[a];
                d[c] = det3(q) / det;
            }
        } else {
            double bound = 1e-300; // Gershgorin's bound on m's eigenvalues
            for (int a = 0; a < 3; ++a)
                bound =
                    std::max(bound, std::fabs(m[a][0]) + std::fabs(m[a][1]) + std::fabs(m[a][2]));
            for (int a = 0; a < 3; ++a) d[a] = -r[a] / bound;
        }
        double t = 1;
        for (; t > 1e-6; t /= 2) {
            const frac3 y = {x[0] + t * d[0], x[1] + t * d[1], x[2] + t * d[2]};
            if (sign * density(y).f >= sign * v.f) break;
        }
        for (int a = 0; a < 3; ++a) x[a] += t * d[a];
        if (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 1e-13) break;
    }
    return x;
}

// A density of Gaussians (gaussian_density) with the derivatives that newton_extremum needs,
// plus a constant and a slope per Angstrom along Cartesian x (along a).
struct gaussian_background {
    const gaussian_density& gaussians;
    double offset = 0;
    double slope = 0; // per Angstrom along a, over fractional x: slope * a * x[0]

    series_value operator()(const frac3& x) const {
        series_value v;
        const auto& g = gaussians.metric.g;
        const double w2 = gaussians.width * gaussians.width;
        for (const gaussian_peak& p : gaussians.images) {
            // The nearest lattice image of the Gaussian's centre.
            frac3 best{};
            double best_d2 = INFINITY;
            for (int s0 = -1; s0 <= 1; ++s0)
                for (int s1 = -1; s1 <= 1; ++s1)
                    for (int s2 = -1; s2 <= 1; ++s2) {
                        frac3 d{};
                        const int s[3] = {s0, s1, s2};
                        for (int a = 0; a < 3; ++a)
                            d[a] = x[a] - p.centre[a] - std::round(x[a] - p.centre[a]) + s[a];
                        double d2 = 0;
                        for (int i = 0; i < 3; ++i)
                            for (int j = 0; j < 3; ++j) d2 += d[i] * g[i][j] * d[j];
                        if (d2 < best_d2) {
                            best_d2 = d2;
                            best = d;
                        }
                    }
            const double e = p.height * std::exp(-best_d2 / (2 * w2));
            frac3 gd{}; // G d
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) gd[i] += g[i][j] * best[j];
            v.f += e;
            for (int a = 0; a < 3; ++a) {
                v.g[a] += -e * gd[a] / w2;
                for (int b = 0; b < 3; ++b)
                    v.hes[a][b] += e * (gd[a] * gd[b] / (w2 * w2) - g[a][b] / w2);
            }
        }
        v.f += offset + slope * std::sqrt(g[0][0]) * x[0];
        v.g[0] += slope * std::sqrt(g[0][0]);
        return v;
    }
};

} // namespace peld::test
