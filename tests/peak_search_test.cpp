// The statistics of a map over its distinct points and the search for its peaks and holes: on
// hand-made grids where every value is known, and on sums of Gaussians at known positions.
#include "gaussian_map.hpp"
#include "resample_fixture.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"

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

// A single separable quadratic cap: 100 - sum of c_d (t_d - p_d)^2 in grid steps around (5, 6, 7)
// of a 12 x 12 x 12 map, 0 elsewhere. The parabolas through the face neighbours are the cap
// itself, so the refined position and height are exact.
TEST(PeakSearch, RefinesAQuadraticCapExactly) {
    const frac3 vertex = {5.3, 5.8, 7.1}; // grid steps along a, b, c
    const double curvature[3] = {2.0, 3.0, 1.5};
    test::map_spec source = grid_spec({24, 24, 24}, {12, 12, 12});
    source.sections = test::section_values(source.nxyzt, [&](int i, int j, int k) {
        const int at[3] = {i, j, k};
        double v = 100;
        for (int d = 0; d < 3; ++d) {
            if (std::abs(at[d] - std::lround(vertex[d])) > 1) return 0.0f;
            v -= curvature[d] * (at[d] - vertex[d]) * (at[d] - vertex[d]);
        }
        return static_cast<float>(v);
    });
    const crystal_model model = cubic(12);
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(source), model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    ASSERT_EQ(peaks.size(), 1u);
    const map_peak& p = peaks[0];
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.sign, peak_sign::maximum);
    EXPECT_NEAR(p.height, 100.0, 1e-4); // the cap's values are floats
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(p.frac[a], vertex[a] / 24, 1e-6) << a;
        EXPECT_NEAR(p.cart[a], vertex[a] / 2, 1e-5) << a;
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

} // namespace
} // namespace peld
