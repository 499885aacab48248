// The statistics of a map over its distinct points and the search for its peaks and holes: on
// hand-made grids where every value is known, and on sums of Gaussians at known positions.
#include "gaussian_map.hpp"
#include "resample_fixture.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"
#include "geometry/space_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace peld {
namespace {

using test::frac3;

std::vector<symmetry_op> ops_of(const std::vector<test::fractional_op>& ops) {
    std::vector<symmetry_op> result;
    for (const test::fractional_op& op : ops) {
        symmetry_op s{op.rot, {}};
        for (int a = 0; a < 3; ++a) s.tran[a] = static_cast<int>(std::lround(op.tran[a] * 24));
        result.push_back(s);
    }
    return result;
}

test::map_spec grid_spec(std::array<std::int32_t, 3> nxyzi, std::array<std::int32_t, 3> nxyzt,
                         std::int32_t msect = 3, std::array<std::int32_t, 3> nxyzo = {0, 0, 0}) {
    test::map_spec s;
    s.nxyzi = nxyzi;
    s.nxyzt = nxyzt;
    s.nxyzo = nxyzo;
    s.msect = msect;
    return s;
}

// --- statistics ----------------------------------------------------------------------------

struct statistics_case {
    const char* what;
    std::array<std::int32_t, 3> nxyzi, nxyzt;
    std::array<std::int32_t, 3> distinct;
};

// The value 7 i + 3 j + k at across i, down j, section k: the distinct points are those with
// i < distinct[0], j < distinct[1], k < distinct[2], summed here one by one.
TEST(MapStatistics, CountEachPointOfTheCellOnce) {
    const statistics_case cases[] = {
        {"no repeats", {4, 5, 6}, {3, 2, 4}, {3, 2, 4}},
        {"the first plane again in every direction", {2, 3, 4}, {3, 4, 5}, {2, 3, 4}},
        {"more than a cell across", {2, 2, 2}, {7, 1, 2}, {2, 1, 2}},
        {"no divisions: every point counts", {0, -2, 3}, {2, 3, 4}, {2, 3, 3}},
    };
    for (const statistics_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::map_spec source = grid_spec(c.nxyzi, c.nxyzt);
        source.sections = test::section_values(
            c.nxyzt, [](int i, int j, int k) { return static_cast<float>(7 * i + 3 * j + k); });
        const fourier_map map = test::map_from_spec(source);
        EXPECT_EQ(distinct_points(map.header), c.distinct);

        std::vector<double> values;
        for (int k = 0; k < c.distinct[2]; ++k)
            for (int j = 0; j < c.distinct[1]; ++j)
                for (int i = 0; i < c.distinct[0]; ++i) values.push_back(7 * i + 3 * j + k);
        const double mean =
            std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
        double squares = 0;
        for (double v : values) squares += (v - mean) * (v - mean);

        const map_statistics s = statistics_of(map);
        EXPECT_EQ(s.count, static_cast<std::int64_t>(values.size()));
        EXPECT_EQ(s.minimum, 0.0);
        EXPECT_EQ(s.maximum,
                  7.0 * (c.distinct[0] - 1) + 3.0 * (c.distinct[1] - 1) + c.distinct[2] - 1);
        EXPECT_DOUBLE_EQ(s.mean, mean);
        EXPECT_DOUBLE_EQ(s.rms, std::sqrt(squares / static_cast<double>(values.size())));
    }
}

// Worked by hand: the 2 x 2 x 1 map 1, 2, 3, 6 has mean 3 and deviations -2, -1, 0, 3, so
// sigma = sqrt(14 / 4); its repeated plane (nxyzi 1 down) takes the second row away.
TEST(MapStatistics, OfATinyMapByHand) {
    test::map_spec source = grid_spec({2, 2, 1}, {2, 2, 1});
    source.sections = {{1, 2, 3, 6}};
    map_statistics s = statistics_of(test::map_from_spec(source));
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.mean, 3.0);
    EXPECT_DOUBLE_EQ(s.rms, std::sqrt(3.5));

    source.nxyzi = {2, 1, 1};
    s = statistics_of(test::map_from_spec(source));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.mean, 1.5);
    EXPECT_EQ(s.rms, 0.5);
    EXPECT_EQ(s.maximum, 2.0);

    const peak_thresholds t = thresholds_of(s, 2.0);
    EXPECT_EQ(t.maxima, 2.5);
    EXPECT_EQ(t.minima, 0.5);
}

TEST(MapStatistics, OfAMapWithoutPointsAreZero) {
    fourier_map map;
    map.header.nxyzt = {3, 3, 0};
    const map_statistics s = statistics_of(map);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.mean, 0.0);
    EXPECT_EQ(s.rms, 0.0);
}

// --- the search on the map's own grid --------------------------------------------------------

crystal_model cubic(float edge) {
    return test::model_with_cell(edge, edge, edge, 90, 90, 90);
}

// An oblong Gaussian 100 exp(-q) with cross terms, q(t) = 1/2 (t - vertex)^T A (t - vertex) in
// grid steps t, over the whole 24 x 24 x 24 grid of a cubic P 1 cell: its maximum is at the
// vertex, in any direction of the grid, within 0.01 A and 1 %. (The grid carries it: its sigma
// is at least a step in every direction, A's largest eigenvalue being below 1.)
TEST(PeakSearch, RefinesAnOblongGaussianWithCrossTerms) {
    const frac3 vertex = {5.3, 5.8, 7.1}; // grid steps along a, b, c
    const double a[3][3] = {{0.72, 0.24, -0.18}, {0.24, 0.54, 0.15}, {-0.18, 0.15, 0.42}};
    test::map_spec source = grid_spec({24, 24, 24}, {24, 24, 24});
    source.sections = test::section_values(source.nxyzt, [&](int i, int j, int k) {
        const int at[3] = {i, j, k};
        double t[3];
        for (int d = 0; d < 3; ++d) t[d] = at[d] - vertex[d];
        double q = 0;
        for (int d = 0; d < 3; ++d)
            for (int e = 0; e < 3; ++e) q += 0.5 * t[d] * a[d][e] * t[e];
        return static_cast<float>(100 * std::exp(-q));
    });
    const crystal_model model = cubic(12);
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(source), model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    ASSERT_EQ(peaks.size(), 1u);
    const map_peak& p = peaks[0];
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.sign, peak_sign::maximum);
    EXPECT_NEAR(p.height, 100.0, 1.0);
    for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(p.cart[d], vertex[d] / 2, 0.01 / std::sqrt(3.0)) << d;
        EXPECT_NEAR(p.frac[d], p.cart[d] / 12, 1e-9) << d;
    }
    EXPECT_EQ(p.grid, (std::array<std::int32_t, 3>{5, 6, 7}));
    EXPECT_FALSE(p.atom);
    EXPECT_EQ(p.multiplicity, 1);
    EXPECT_FALSE(p.at_atom);
}

struct neighbour_case {
    const char* what;
    std::array<std::int32_t, 3> nxyzt, nxyzo;
    frac3 peak; // fractional
    bool found;
};

// A Gaussian in a cubic P 1 cell of 10 A on a grid of 20: found where all its neighbours are
// known, from the map itself or, one cell further on, through a lattice translation.
TEST(PeakSearch, NeedsEveryNeighbourKnown) {
    const neighbour_case cases[] = {
        {"inside a part of the cell", {10, 10, 10}, {0, 0, 0}, {0.2, 0.23, 0.26}, true},
        {"on a face of a part of the cell", {10, 10, 10}, {0, 0, 0}, {0.0, 0.23, 0.26}, false},
        {"on a face of the part starting below the origin",
         {10, 10, 10},
         {-3, -3, -3},
         {-0.15, 0.2, 0.2},
         false},
        {"on a face of the whole cell", {20, 20, 20}, {0, 0, 0}, {0.0, 0.23, 0.26}, true},
        {"at the corner of the whole cell and its repeat",
         {21, 21, 21},
         {0, 0, 0},
         {0.0, 0.0, 0.0},
         true},
        {"at the far face of a cell starting below the origin",
         {20, 20, 20},
         {-5, -5, -5},
         {0.7, 0.1, 0.1},
         true},
    };
    const crystal_model model = cubic(10);
    const cell_matrices matrices = build_cell_matrices(model.cell);
    for (const neighbour_case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::gaussian_density density(test::cell_metric(10, 10, 10, 90, 90, 90), 0.6,
                                             {{c.peak, 10.0}},
                                             {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}}});
        const test::map_spec source =
            test::sampled_map(grid_spec({20, 20, 20}, c.nxyzt, 3, c.nxyzo), density);
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(source), model, matrices, {IDENTITY_OP}, {});
        ASSERT_EQ(peaks.size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        // Where the map holds it: frac within the map's region.
        const test::cell_metric metric(10, 10, 10, 90, 90, 90);
        EXPECT_LT(metric.distance(peaks[0].frac, c.peak), 0.02);
        EXPECT_NEAR(peaks[0].height, 10.0, 0.5);
    }
}

// With no symmetry known, maxima that lie close together are two peaks.
TEST(PeakSearch, WithoutSymmetryMergesOnlyTheSamePoint) {
    const crystal_model model = cubic(10);
    const test::gaussian_density density(test::cell_metric(10, 10, 10, 90, 90, 90), 0.06,
                                         {{{0.5, 0.5, 0.0}, 5.0}, {{0.5, 0.515, 0.0}, 5.0}},
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}}});
    // 0.15 A apart on a grid of 0.025 A: two maxima.
    const test::map_spec source =
        test::sampled_map(grid_spec({400, 400, 400}, {21, 31, 3}, 3, {190, 190, -1}), density);
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(source), model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].frac[1] + peaks[1].frac[1], 1.015, 1e-3);
}

TEST(PeakSearch, KeepsTheHighestAndStopsAtTheCount) {
    const crystal_model model = cubic(10);
    const test::gaussian_density density(test::cell_metric(10, 10, 10, 90, 90, 90), 0.5,
                                         {{{0.2, 0.2, 0.2}, 4.0},
                                          {{0.7, 0.2, 0.3}, 9.0},
                                          {{0.4, 0.7, 0.6}, 6.0},
                                          {{0.8, 0.8, 0.8}, -8.0}},
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}}});
    test::map_spec source = test::sampled_map(grid_spec({20, 20, 20}, {20, 20, 20}), density);
    const cell_matrices matrices = build_cell_matrices(model.cell);
    const auto heights = [](const std::vector<map_peak>& peaks) {
        std::vector<long> h;
        for (const map_peak& p : peaks) h.push_back(std::lround(p.height));
        return h;
    };
    const fourier_map fclc = test::map_from_spec(source);
    EXPECT_EQ(heights(find_peaks(fclc, model, matrices, {IDENTITY_OP}, {})),
              (std::vector<long>{9, 6, 4}));
    EXPECT_EQ(heights(find_peaks(fclc, model, matrices, {IDENTITY_OP}, {3.0, 2})),
              (std::vector<long>{9, 6}));
    // A threshold above the lowest peak's height in sigmas leaves it out.
    const map_statistics s = statistics_of(fclc);
    const double sigmas_of_4 = (fclc.sections[4].values[4 + 4 * 20] - s.mean) / s.rms;
    EXPECT_EQ(heights(find_peaks(fclc, model, matrices, {IDENTITY_OP}, {sigmas_of_4 + 0.01, 50})),
              (std::vector<long>{9, 6}));

    // A difference map has its holes listed after its peaks, deepest first, numbered on.
    source.maptyp = "DELF";
    const std::vector<map_peak> delf =
        find_peaks(test::map_from_spec(source), model, matrices, {IDENTITY_OP}, {3.0, 1});
    ASSERT_EQ(delf.size(), 2u);
    EXPECT_EQ(delf[0].sign, peak_sign::maximum);
    EXPECT_EQ(delf[1].sign, peak_sign::minimum);
    EXPECT_EQ(delf[1].number, 2);
    EXPECT_NEAR(delf[1].height, -8.0, 0.4);
    EXPECT_LT(delf[1].sigmas, -3.0);
}

TEST(PeakSearch, GivesTheNearestAtomOverTheLattice) {
    crystal_model model = cubic(10);
    test::add_atom(model, "O ", "  O7  ", 0.42f, 0.5f, 0.5f, 1.0f);
    test::add_atom(model, "C ", std::string("C3\0junk", 7), 0.93f, 0.21f, 0.21f, 1.0f);
    const test::gaussian_density density(test::cell_metric(10, 10, 10, 90, 90, 90), 0.5,
                                         {{{0.05, 0.2, 0.2}, 5.0}, {{0.4, 0.5, 0.5}, 5.0}},
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}}});
    const test::map_spec source = test::sampled_map(grid_spec({20, 20, 20}, {20, 20, 20}), density);
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(source), model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    ASSERT_EQ(peaks.size(), 2u);
    for (const map_peak& p : peaks) {
        ASSERT_TRUE(p.atom);
        if (p.frac[0] < 0.2) { // C3 is 1.2 A away, one cell back along a
            EXPECT_EQ(p.atom->index, 1);
            EXPECT_EQ(p.atom->label, "C3");
            EXPECT_NEAR(p.atom->distance, std::sqrt(1.2 * 1.2 + 0.1 * 0.1 * 2), 1e-4);
            EXPECT_FALSE(p.at_atom);
        } else {
            EXPECT_EQ(p.atom->index, 0);
            EXPECT_EQ(p.atom->label, "O7");
            EXPECT_NEAR(p.atom->distance, 0.2, 1e-4);
            EXPECT_TRUE(p.at_atom);
        }
    }
}

// Many atoms and every image of them in a monoclinic cell: each peak's nearest atom is the one
// that the distances to every image under the operations and the lattice, worked out here one
// by one, make nearest.
TEST(PeakSearch, NearestAtomIsTheNearestOfEveryImage) {
    const test::cell_metric metric(7, 8, 9, 90, 100, 90);
    crystal_model model = test::model_with_cell(7, 8, 9, 90, 100, 90);
    std::uint32_t state = 12345; // a fixed pseudo-random sequence
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    // "C1", "C2", ... (appended: GCC 12 warns falsely about "C" + a temporary string)
    const auto label = [](std::size_t n) {
        std::string text = "C";
        text += std::to_string(n + 1);
        return text;
    };
    for (std::size_t n = 0; n < 60; ++n)
        test::add_atom(model, "C ", label(n), static_cast<float>(next()),
                       static_cast<float>(next()), static_cast<float>(next()), 1.0f);
    std::vector<test::gaussian_peak> placed;
    for (int n = 0; n < 5; ++n) placed.push_back({{next(), next(), next()}, 5.0 + n});
    const test::gaussian_density density(metric, 0.45, placed, test::p21c_ops());
    const test::map_spec source = test::sampled_map(grid_spec({36, 40, 44}, {36, 40, 44}), density);
    const std::vector<map_peak> peaks =
        find_peaks(test::map_from_spec(source), model, build_cell_matrices(model.cell),
                   ops_of(test::p21c_ops()), {});
    ASSERT_GE(peaks.size(), 3u); // Gaussians that fall near one another's images may merge
    for (const map_peak& p : peaks) {
        std::size_t best = 0;
        double best_distance = INFINITY;
        for (std::size_t n = 0; n < model.atoms.size(); ++n)
            for (const test::fractional_op& op : test::p21c_ops()) {
                const atom_record& a = model.atoms[n];
                const double d = metric.distance(p.frac, op({a.x, a.y, a.z}));
                if (d < best_distance) best = n, best_distance = d;
            }
        ASSERT_TRUE(p.atom);
        EXPECT_EQ(p.atom->index, static_cast<std::int32_t>(best));
        EXPECT_EQ(p.atom->label, label(best));
        EXPECT_NEAR(p.atom->distance, best_distance, 1e-4);
    }
}

// --- P 1 21/c 1 over its asymmetric unit -----------------------------------------------------

// The scene of test::p21c_scene, searched with the operations of P 1 21/c 1.
TEST(PeakSearch, FindsEachGaussianOfP21cOnceInTheAsymmetricUnit) {
    const test::p21c_scene scene;
    const fourier_map map = test::map_from_spec(scene.source);
    const crystal_model model = test::model_with_cell(7, 8, 9, 90, 100, 90);
    const std::vector<map_peak> found =
        find_peaks(map, model, build_cell_matrices(model.cell), ops_of(test::p21c_ops()), {});
    const map_statistics s = statistics_of(map);
    const peak_thresholds t = thresholds_of(s, DEFAULT_PEAK_SIGMA);

    std::vector<bool> seen(scene.placed.size(), false);
    for (const map_peak& p : found) {
        SCOPED_TRACE(testing::Message() << "peak " << p.number << " at " << p.frac[0] << ' '
                                        << p.frac[1] << ' ' << p.frac[2]);
        EXPECT_EQ(p.sign, peak_sign::maximum);
        const std::size_t which = scene.gaussian_at(p.frac);
        ASSERT_LT(which, scene.placed.size()) << "a peak where no Gaussian is";
        EXPECT_FALSE(seen[which]) << "listed twice";
        seen[which] = true;
        const double expected = scene.density(scene.placed[which].centre);
        EXPECT_NEAR(p.height, expected, 0.05 * expected);
        EXPECT_EQ(p.multiplicity, scene.placed[which].multiplicity);
        EXPECT_NEAR(p.sigmas, (p.height - s.mean) / s.rms, 1e-9);
    }
    for (std::size_t n = 0; n < scene.placed.size(); ++n) {
        const double h = scene.density(scene.placed[n].centre);
        ASSERT_TRUE(h > t.maxima * 1.1 || h < t.maxima * 0.9) << "too near the threshold";
        EXPECT_EQ(seen[n], h > t.maxima) << "Gaussian " << n;
    }
    for (std::size_t n = 1; n < found.size(); ++n) EXPECT_GE(found[n - 1].height, found[n].height);

    // Without the operations, the peaks on the faces have neighbours beyond the map.
    const std::vector<map_peak> alone =
        find_peaks(map, model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    EXPECT_LT(alone.size(), found.size());
}

// --- refined positions you can trust ---------------------------------------------------------

// A Gaussian made at `site` (under `ops`), as the search lists it: its distance from the nearest
// image of the site.
double from_site(const test::cell_metric& metric, const std::vector<test::fractional_op>& ops,
                 const frac3& found, const frac3& site) {
    double best = INFINITY;
    for (const test::fractional_op& op : ops)
        best = std::min(best, metric.distance(found, op(site)));
    return best;
}

// PbSO4 in P n m a with 22 divisions along b: the mirror y = 1/4 lies half-way between grid
// planes 5 and 6, so each atom on it is a flat top of two equal points. Each atom is one peak,
// on the mirror, where its Gaussian was put.
TEST(PeakSearch, FlatTopsOnAMirrorBetweenGridPlanesAreOnePeakOnIt) {
    const std::vector<test::fractional_op> ops = test::fractional_ops("P n m a");
    const test::cell_metric metric(8.482, 5.398, 6.959, 90, 90, 90);
    crystal_model model = test::model_with_cell(8.482f, 5.398f, 6.959f, 90, 90, 90);
    struct site {
        const char* label;
        frac3 x;
        double height;
        bool on_mirror;
    };
    const site sites[] = {{"PB1", {0.1882, 0.25, 0.167}, 40, true},
                          {"S2", {0.063, 0.25, 0.686}, 30, true},
                          {"O3", {-0.095, 0.25, 0.6}, 20, true},
                          {"O4", {0.181, 0.25, 0.543}, 20, true},
                          {"O5", {0.085, 0.026, 0.806}, 20, false}};
    std::vector<test::gaussian_peak> gaussians;
    for (const site& s : sites) {
        test::add_atom(model, std::string(s.label).substr(0, 1), s.label,
                       static_cast<float>(s.x[0]), static_cast<float>(s.x[1]),
                       static_cast<float>(s.x[2]), 1.0f);
        gaussians.push_back({s.x, s.height});
    }
    const test::gaussian_density density(metric, 0.3, gaussians, ops);
    // The whole cell and its far faces again: every peak is in the map more than once.
    const test::map_spec source = test::sampled_map(grid_spec({28, 22, 24}, {29, 23, 25}), density);
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(source), model, build_cell_matrices(model.cell), ops_of(ops), {});
    ASSERT_EQ(peaks.size(), std::size(sites));
    for (const site& s : sites) {
        SCOPED_TRACE(s.label);
        const auto found = std::find_if(peaks.begin(), peaks.end(), [&](const map_peak& p) {
            return p.atom && p.atom->label == s.label;
        });
        ASSERT_NE(found, peaks.end());
        EXPECT_LT(from_site(metric, ops, found->frac, s.x), 0.01);
        EXPECT_EQ(found->multiplicity, s.on_mirror ? 4 : 8);
        if (s.on_mirror) {
            EXPECT_NEAR(std::remainder(found->frac[1] - 0.25, 0.5), 0.0, 1e-5);
        }
    }
}

// A flat top of 2, 3 or 4 equal points in a row along each grid direction of a 20 x 20 x 20 map
// of a cubic P 1 cell, as a map written with few digits has: 10 on the run, less by the square of
// the grid steps away from it. The peak is once, at the middle of the run; a run longer than two
// has the run's value as its height.
TEST(PeakSearch, FlatTopOfEqualPointsInARowIsOnePeakAtItsMiddle) {
    const crystal_model model = cubic(10);
    const cell_matrices matrices = build_cell_matrices(model.cell);
    for (std::size_t along = 0; along < 3; ++along)
        for (int length = 2; length <= 4; ++length) {
            SCOPED_TRACE("run of " + std::to_string(length) + " along " + std::to_string(along));
            const int first[3] = {5, 6, 7};
            test::map_spec source = grid_spec({20, 20, 20}, {20, 20, 20});
            source.sections = test::section_values(source.nxyzt, [&](int i, int j, int k) {
                const int at[3] = {i, j, k};
                double fall = 0;
                for (std::size_t d = 0; d < 3; ++d) {
                    const int last = first[d] + (d == along ? length - 1 : 0);
                    const int away = at[d] < first[d] ? first[d] - at[d]
                                     : at[d] > last   ? at[d] - last
                                                      : 0;
                    fall += away * away;
                }
                return static_cast<float>(std::max(0.0, 10 - fall));
            });
            const std::vector<map_peak> peaks =
                find_peaks(test::map_from_spec(source), model, matrices, {IDENTITY_OP}, {});
            ASSERT_EQ(peaks.size(), 1u);
            for (std::size_t a = 0; a < 3; ++a) {
                const double middle = first[a] + (a == along ? (length - 1) / 2.0 : 0.0);
                EXPECT_NEAR(peaks[0].frac[a], middle / 20, 1e-6) << a;
            }
            if (length > 2) {
                EXPECT_EQ(peaks[0].height, 10.0);
            }
        }
}

// An isolated Gaussian peak and hole at general positions of a triclinic, a monoclinic and a
// hexagonal cell, as wide as atoms are in maps (sigma 0.25 to 0.5 A), on grids of steps no
// longer than sigma (0.15 and 0.25 A), alone and on a background of +-30 % of the height: each
// is found within 0.01 A of where it was put, its height within 1 % of the Gaussian's. (On a
// coarser grid the samples do not fix a Gaussian: its spectrum reaches past the grid's Nyquist
// frequency and aliases, so the series the grid samples peaks some per cent low, as a real map, a
// series itself, never does.)
TEST(PeakSearch, RefinesGaussiansWithinAHundredthOfAnAngstromInAnyCell) {
    struct cell_case {
        const char* what;
        float a, b, c, alpha, beta, gamma;
    };
    const cell_case cells[] = {{"triclinic", 7.1f, 8.3f, 9.7f, 78, 84, 69},
                               {"monoclinic", 7, 8, 9, 90, 100, 90},
                               {"hexagonal", 4.9137f, 4.9137f, 5.4047f, 90, 90, 120}};
    const frac3 peak = {0.31, 0.27, 0.62}, hole = {0.78, 0.71, 0.13};
    const std::vector<test::fractional_op> p1 = test::fractional_ops("P 1");
    for (const cell_case& c : cells)
        for (const double width : {0.25, 0.5})
            for (const double step : {0.15, 0.25})
                for (const double offset : {0.0, 3.0, -3.0}) {
                    SCOPED_TRACE(testing::Message() << c.what << ", step " << step << " A, sigma "
                                                    << width << " A, offset " << offset);
                    const test::cell_metric metric(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
                    const crystal_model model =
                        test::model_with_cell(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
                    const test::gaussian_density density(metric, width,
                                                         {{peak, 10.0}, {hole, -10.0}}, p1);
                    std::array<std::int32_t, 3> n{};
                    const double edges[3] = {c.a, c.b, c.c};
                    for (int d = 0; d < 3; ++d)
                        n[static_cast<std::size_t>(d)] =
                            static_cast<std::int32_t>(std::lround(edges[d] / step));
                    test::map_spec source = test::sampled_map(
                        grid_spec(n, n), [&](const frac3& x) { return density(x) + offset; });
                    source.maptyp = "DELF";
                    const std::vector<map_peak> found =
                        find_peaks(test::map_from_spec(source), model,
                                   build_cell_matrices(model.cell), {IDENTITY_OP}, {});
                    ASSERT_EQ(found.size(), 2u);
                    EXPECT_EQ(found[0].sign, peak_sign::maximum);
                    EXPECT_LT(metric.distance(found[0].frac, peak), 0.01);
                    EXPECT_NEAR(found[0].height, 10.0 + offset, 0.1);
                    EXPECT_EQ(found[1].sign, peak_sign::minimum);
                    EXPECT_LT(metric.distance(found[1].frac, hole), 0.01);
                    EXPECT_NEAR(found[1].height, -10.0 + offset, 0.1);
                }
}

struct special_case {
    const char* what;
    const char* group;
    float cell[6];
    std::array<std::int32_t, 3> divisions;
    frac3 site; // on the symmetry element
    double height;
    std::int32_t multiplicity;
};

// Peaks on symmetry elements sit on them: on the twofold axis along a of quartz (P 32 2 1, the
// Si at x, 0, 1/6 beside its O), on an inversion centre half-way between grid points along
// every axis, a hole on one, and on a threefold axis that no grid point lies on. Each is listed
// at the site it was put on, to the printed digits.
TEST(PeakSearch, PeaksOnSpecialPositionsSitOnThem) {
    const special_case cases[] = {
        {"Si of quartz on a twofold axis",
         "P 32 2 1",
         {4.9137f, 4.9137f, 5.4047f, 90, 90, 120},
         {20, 20, 24},
         {0.4697, 0.0, 1.0 / 6},
         14,
         3},
        {"a peak on an inversion centre between grid points",
         "P -1",
         {7.1f, 8.3f, 9.7f, 78, 84, 69},
         {23, 27, 31},
         {0.5, 0.5, 0.5},
         10,
         1},
        {"a hole on an inversion centre",
         "P -1",
         {7.1f, 8.3f, 9.7f, 78, 84, 69},
         {23, 27, 31},
         {0.5, 0.0, 0.5},
         -10,
         1},
        {"a peak on a threefold axis off the grid",
         "P 3",
         {6.0f, 6.0f, 5.0f, 90, 90, 120},
         {20, 20, 16},
         {1.0 / 3, 2.0 / 3, 0.3},
         10,
         1},
    };
    for (const special_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<test::fractional_op> ops = test::fractional_ops(c.group);
        const float* e = c.cell;
        const test::cell_metric metric(e[0], e[1], e[2], e[3], e[4], e[5]);
        const crystal_model model = test::model_with_cell(e[0], e[1], e[2], e[3], e[4], e[5]);
        std::vector<test::gaussian_peak> gaussians = {{c.site, c.height}};
        if (std::string(c.group) == "P 32 2 1") gaussians.push_back({{0.4135, 0.2669, 0.2858}, 8});
        const test::gaussian_density density(metric, 0.35, gaussians, ops);
        test::map_spec source = test::sampled_map(grid_spec(c.divisions, c.divisions), density);
        source.maptyp = "DELF";
        const std::vector<map_peak> peaks = find_peaks(
            test::map_from_spec(source), model, build_cell_matrices(model.cell), ops_of(ops), {});
        const auto found = std::find_if(peaks.begin(), peaks.end(), [&](const map_peak& p) {
            return (p.sign == peak_sign::minimum) == (c.height < 0) &&
                   from_site(metric, ops, p.frac, c.site) < 0.2;
        });
        ASSERT_NE(found, peaks.end());
        EXPECT_EQ(found->multiplicity, c.multiplicity);
        // On the site itself: an image of it to 1e-5 in each fractional coordinate. (The Si's x
        // along its axis is free; beside its O it lies within 0.01 A of where it was put.)
        EXPECT_LT(from_site(metric, ops, found->frac, c.site), 0.01);
        bool on_element = false;
        for (const test::fractional_op& op : ops) {
            if (op.rot == ops[0].rot && op.tran == ops[0].tran) continue; // the identity
            const frac3 image = op(found->frac);
            bool fixed = true;
            for (int a = 0; a < 3; ++a) {
                const double d = image[static_cast<std::size_t>(a)] - found->frac[a];
                fixed = fixed && std::fabs(d - std::round(d)) < 1e-5;
            }
            on_element = on_element || fixed;
        }
        EXPECT_TRUE(on_element) << found->frac[0] << ' ' << found->frac[1] << ' ' << found->frac[2];
    }
}

} // namespace
} // namespace peld
