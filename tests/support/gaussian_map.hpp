#pragma once
// Maps that are sums of Gaussian peaks at known positions, for the peak search's tests. Every
// number here is worked out from the cell's own metric, independently of the program's cell
// matrices: the squared length of a fractional difference d is d^T G d with
// G = [[a^2, ab cos(gamma), ac cos(beta)], [ab cos(gamma), b^2, bc cos(alpha)], [...]].
#include "map_builder.hpp"
#include "resample_fixture.hpp"

#include "geometry/space_group.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace peld::test {

using frac3 = std::array<double, 3>;

struct cell_metric {
    std::array<std::array<double, 3>, 3> g{};

    cell_metric(double a, double b, double c, double alpha, double beta, double gamma) {
        const double r = std::numbers::pi / 180.0;
        const double e[3] = {a, b, c};
        const double cosines[3][3] = {{1.0, std::cos(gamma * r), std::cos(beta * r)},
                                      {std::cos(gamma * r), 1.0, std::cos(alpha * r)},
                                      {std::cos(beta * r), std::cos(alpha * r), 1.0}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) g[i][j] = e[i] * e[j] * cosines[i][j];
    }

    // The shortest distance in Angstrom between two fractional positions over the lattice.
    double distance(const frac3& p, const frac3& q) const {
        double best = INFINITY;
        frac3 d0{};
        for (int a = 0; a < 3; ++a) d0[a] = p[a] - q[a] - std::round(p[a] - q[a]);
        for (int s0 = -1; s0 <= 1; ++s0)
            for (int s1 = -1; s1 <= 1; ++s1)
                for (int s2 = -1; s2 <= 1; ++s2) {
                    const frac3 d = {d0[0] + s0, d0[1] + s1, d0[2] + s2};
                    double d2 = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) d2 += d[i] * g[i][j] * d[j];
                    best = std::fmin(best, d2);
                }
        return std::sqrt(best);
    }
};

// An operation x' = rot x + tran, tran in fractions of a cell.
struct fractional_op {
    std::array<std::array<int, 3>, 3> rot;
    frac3 tran;
    frac3 operator()(const frac3& x) const {
        frac3 y{};
        for (int a = 0; a < 3; ++a)
            y[a] = rot[a][0] * x[0] + rot[a][1] * x[1] + rot[a][2] * x[2] + tran[a];
        return y;
    }
};

// The operations of a space group (P 1 where the symbol is not known, which fails the test) as
// fractional maps x -> R x + t.
inline std::vector<fractional_op> fractional_ops(const char* symbol) {
    const std::optional<space_group_setting> group = find_space_group(symbol);
    EXPECT_TRUE(group) << symbol;
    std::vector<fractional_op> ops;
    for (const symmetry_op& op : group ? group->operations : p1_setting().operations) {
        fractional_op f{op.rot, {}};
        for (int a = 0; a < 3; ++a)
            f.tran[a] = op.tran[a] / static_cast<double>(SYMMETRY_DENOMINATOR);
        ops.push_back(f);
    }
    return ops;
}

// P 1 21/c 1 (unique axis b): x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2.
inline const std::vector<fractional_op>& p21c_ops() {
    static const std::vector<fractional_op> ops = {
        {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}},
        {{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5, 0.5}},
        {{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}},
        {{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 0.5, 0.5}},
    };
    return ops;
}

struct gaussian_peak {
    frac3 centre;
    double height; // negative for a hole
};

// The density of Gaussians of one width (sigma, Angstrom) at each peak and every image of it
// under `ops` and the lattice.
struct gaussian_density {
    cell_metric metric;
    double width;
    std::vector<gaussian_peak> images;

    // An image that falls on another (a peak on a special position) is the same peak: once.
    gaussian_density(const cell_metric& m, double w, const std::vector<gaussian_peak>& peaks,
                     const std::vector<fractional_op>& ops)
        : metric(m), width(w) {
        for (const gaussian_peak& p : peaks) {
            const std::size_t first = images.size();
            for (const fractional_op& op : ops) {
                const frac3 x = op(p.centre);
                bool repeated = false;
                for (std::size_t n = first; n < images.size(); ++n)
                    repeated |= metric.distance(images[n].centre, x) < 1e-6;
                if (!repeated) images.push_back({x, p.height});
            }
        }
    }

    double operator()(const frac3& x) const {
        double rho = 0;
        for (const gaussian_peak& p : images) {
            const double d = metric.distance(x, p.centre);
            rho += p.height * std::exp(-d * d / (2 * width * width));
        }
        return rho;
    }
};

// The map over the grid of `header` (its nxyzi, nxyzo, nxyzt and msect) with the value of
// `density` at every point, as a file's source.
template <class Density>
map_spec sampled_map(map_spec source, const Density& density) {
    const auto axes = axes_of_msect(source.msect).value_or(map_axes{}).of_direction;
    source.sections = section_values(source.nxyzt, [&](int i, int j, int k) {
        const int index[3] = {i, j, k};
        frac3 x{};
        for (int d = 0; d < 3; ++d)
            x[axes[d]] = static_cast<double>(source.nxyzo[d] + index[d]) / source.nxyzi[d];
        return static_cast<float>(density(x));
    });
    return source;
}

// P 1 21/c 1 with a 7, b 8, c 9 A, beta 100 over its asymmetric unit 0 <= x <= 1,
// 0 <= y <= 1/4, 0 <= z <= 1, on a grid of 36 x 40 x 44 (steps about 0.2 A; the glide's c / 2 a
// whole number of them), sections along b (msect 2: across c, down a). The Gaussians, 0.45 A
// wide, sit inside it, on its faces y = 0 and y = 1/4 (where another image lies on the same face,
// so the map holds the peak twice), on an inversion centre inside a face and at the corner (which
// the map holds eight times over); one is too weak to count.
struct p21c_scene {
    struct placed_peak {
        frac3 centre;
        double height;
        int multiplicity; // positions in the cell
    };
    cell_metric metric{7, 8, 9, 90, 100, 90};
    std::vector<placed_peak> placed = {
        {{0.31, 0.12, 0.27}, 10.0, 4}, {{0.73, 0.19, 0.61}, 7.0, 4}, {{0.5, 0.0, 0.5}, 6.0, 2},
        {{0.15, 0.25, 0.8}, 5.0, 4},   {{0.62, 0.0, 0.12}, 8.0, 4},  {{0.0, 0.0, 0.0}, 9.0, 2},
        {{0.4, 0.08, 0.9}, 0.3, 4}, // below the threshold
    };
    gaussian_density density{metric, 0.45, peaks_of(placed), p21c_ops()};
    map_spec source = map_of(density);

    // Which Gaussian a position is an image of (within 0.05 A), or placed.size().
    std::size_t gaussian_at(const frac3& x) const {
        for (std::size_t n = 0; n < placed.size(); ++n)
            for (const fractional_op& op : p21c_ops())
                if (metric.distance(x, op(placed[n].centre)) < 0.05) return n;
        return placed.size();
    }

  private:
    static std::vector<gaussian_peak> peaks_of(const std::vector<placed_peak>& placed) {
        std::vector<gaussian_peak> peaks;
        for (const placed_peak& p : placed) peaks.push_back({p.centre, p.height});
        return peaks;
    }
    static map_spec map_of(const gaussian_density& density) {
        map_spec s;
        s.msect = 2; // by grid direction: across c, down a, sections b
        s.nxyzi = {44, 36, 40};
        s.nxyzt = {45, 37, 11};
        return sampled_map(s, density);
    }
};

// The hand-worked difference map of the peak table's and the report's tests: 4 x 4 x 4 points
// of a cube of edge 8 (nxyzi 4), zero but for a peak along x (4, 8, 2 at i = 0, 1, 2 of j = 1,
// k = 1) and a hole of -6 at (3, 2, 0); one atom O1 at (1/4, 1/4, 1/4).
inline map_spec tiny_delf() {
    map_spec source;
    source.maptyp = "DELF";
    source.nxyzi = {4, 4, 4};
    source.nxyzt = {4, 4, 4};
    source.sections = section_values(source.nxyzt, [](int i, int j, int k) {
        if (j == 1 && k == 1) return i == 0 ? 4.0f : i == 1 ? 8.0f : i == 2 ? 2.0f : 0.0f;
        return i == 3 && j == 2 && k == 0 ? -6.0f : 0.0f;
    });
    return source;
}

inline crystal_model tiny_model() {
    crystal_model model = model_with_cell(8, 8, 8, 90, 90, 90);
    add_atom(model, "O ", "O1        ", 0.25f, 0.25f, 0.25f, 1.0f);
    return model;
}

} // namespace peld::test
