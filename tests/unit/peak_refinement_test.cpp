// The refined peaks of Fourier maps: held to the maxima and minima of the Fourier series that the
// map samples (structure factors worked out here, the series evaluated here exactly and its
// extrema found by Newton's method here), and to the density of Gaussians on backgrounds.
#include "fourier_series.hpp"
#include "gaussian_map.hpp"
#include "resample_fixture.hpp"

#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"
#include "geometry/space_group.hpp"
#include "input/experiment_file.hpp"
#include "input/space_group_record.hpp"
#include "model/elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace peld {
namespace {

using test::frac3;

std::vector<symmetry_op> operations_of(const char* symbol) {
    const std::optional<space_group_setting> group = find_space_group(symbol);
    return group ? group->operations : p1_setting().operations;
}

// The distance from a listed position to the nearest image of x under the operations.
double from_images(const test::cell_metric& metric, const std::vector<test::fractional_op>& ops,
                   const frac3& listed, const frac3& x) {
    double best = INFINITY;
    for (const test::fractional_op& op : ops) best = std::min(best, metric.distance(listed, op(x)));
    return best;
}

struct cell_case {
    const char* what;
    double a, b, c, alpha, beta, gamma;
    test::cell_metric metric() const { return {a, b, c, alpha, beta, gamma}; }
    crystal_model model() const {
        return test::model_with_cell(static_cast<float>(a), static_cast<float>(b),
                                     static_cast<float>(c), static_cast<float>(alpha),
                                     static_cast<float>(beta), static_cast<float>(gamma));
    }
};

// The grid of a whole cell (nxyzt = nxyzi), or of the part of it given, steps of about `step`.
test::map_spec grid_of(const cell_case& cell, double step, const char* maptyp = "FCLC") {
    test::map_spec s;
    const double edges[3] = {cell.a, cell.b, cell.c};
    for (std::size_t d = 0; d < 3; ++d) {
        s.nxyzi[d] = static_cast<std::int32_t>(std::lround(edges[d] / step));
        s.nxyzt[d] = s.nxyzi[d];
    }
    s.maptyp = maptyp;
    return s;
}

// Where a listed peak's grid point lies in the cell (msect 3: directions along a, b, c).
frac3 grid_point(const test::map_spec& s, const map_peak& p) {
    frac3 x{};
    for (std::size_t d = 0; d < 3; ++d)
        x[d] = static_cast<double>(s.nxyzo[d] + p.grid[d]) / s.nxyzi[d];
    return x;
}

float value_at(const test::map_spec& s, const map_peak& p) {
    const auto i = static_cast<std::size_t>(p.grid[0]), j = static_cast<std::size_t>(p.grid[1]);
    return s.sections[static_cast<std::size_t>(p.grid[2])]
                     [i + j * static_cast<std::size_t>(s.nxyzt[0])];
}

// --- the series' own maxima and minima ---------------------------------------------------------

struct series_case {
    const char* what;
    cell_case cell;
    const char* group;
    std::vector<test::series_atom> atoms;
    // A difference series: these atoms' structure factors are taken away (one left out, one
    // moved), so that the map has holes as well as peaks.
    std::vector<test::series_atom> model;
    double d_min, step;
    // A part of the cell: its first point and its points along each direction (nothing: the
    // whole cell).
    std::array<std::int32_t, 3> nxyzo{}, nxyzt{};
    double distance, fraction; // how near the series' extremum each peak must be
};

// Every maximum the grid shows (and each minimum of a difference map) lies within 0.01 A of the
// series' own and has its height within 1 % of the series' value there; 0.02 A and 2 % for a
// map of part of the cell that holds 6 grid points or more on every side of the peak. Each is
// at least its grid point's value (at most, for a minimum) and within a grid step of it.
TEST(PeakRefinement, FindsTheSeriesOwnMaximaAndMinima) {
    const cell_case cubic5 = {"cubic", 5, 5, 5, 90, 90, 90};
    const cell_case triclinic = {"triclinic", 6.1, 6.9, 7.3, 81, 76, 69};
    const cell_case monoclinic = {"monoclinic", 5.2, 6.3, 7.4, 90, 104, 90};
    const std::vector<test::series_atom> molecule = {{{0.21, 0.33, 0.42}, 14, 1.5},
                                                     {{0.43, 0.31, 0.47}, 8, 1.2},
                                                     {{0.18, 0.55, 0.37}, 8, 2.0},
                                                     {{0.71, 0.82, 0.14}, 26, 1.0}};
    const series_case cases[] = {
        {"one Si at the centre of a cube, grid 17",
         cubic5,
         "P 1",
         {{{0.5, 0.5, 0.5}, 14, 1.5}},
         {},
         0.9,
         5.0 / 17,
         {},
         {},
         0.01,
         0.01},
        {"four atoms, triclinic, step d_min / 3",
         triclinic,
         "P 1",
         molecule,
         {},
         1.0,
         1.0 / 3,
         {},
         {},
         0.01,
         0.01},
        {"four atoms, triclinic, step d_min / 4",
         triclinic,
         "P 1",
         molecule,
         {},
         0.8,
         0.2,
         {},
         {},
         0.01,
         0.01},
        {"P 1 21/c 1 over the whole cell",
         monoclinic,
         "P 1 21/c 1",
         {{{0.12, 0.21, 0.33}, 20, 1.2}, {{0.31, 0.07, 0.18}, 8, 1.8}},
         {},
         0.9,
         0.3,
         {},
         {},
         0.01,
         0.01},
        {"a difference series: one atom left out, one moved 0.3 A",
         triclinic,
         "P 1",
         molecule,
         {{{0.21, 0.33, 0.42}, 14, 1.5},
          {{0.43 + 0.3 / 6.1, 0.31, 0.47}, 8, 1.2},
          {{0.71, 0.82, 0.14}, 26, 1.0}},
         1.0,
         1.0 / 3,
         {},
         {},
         0.01,
         0.01},
        {"a part of the cell with 6 points or more around each atom",
         triclinic,
         "P 1",
         molecule,
         {},
         1.0,
         1.0 / 3,
         {-7, -7, -7},
         {30, 33, 30},
         0.02,
         0.02},
    };
    for (const series_case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::cell_metric metric = c.cell.metric();
        const std::vector<test::fractional_op> ops = test::fractional_ops(c.group);
        test::fourier_series series(metric, c.atoms, ops, c.d_min);
        const bool difference = !c.model.empty();
        if (difference) {
            const test::fourier_series calculated(metric, c.model, ops, c.d_min);
            for (std::size_t n = 0; n < series.reflections.size(); ++n) {
                series.reflections[n].re -= calculated.reflections[n].re;
                series.reflections[n].im -= calculated.reflections[n].im;
            }
        }
        test::map_spec layout = grid_of(c.cell, c.step, difference ? "DELF" : "FCLC");
        const bool part = c.nxyzt[0] > 0;
        if (part) {
            layout.nxyzo = c.nxyzo;
            layout.nxyzt = c.nxyzt;
        }
        layout = test::sampled_map(layout, [&](const frac3& x) { return series(x).f; });
        const crystal_model model = c.cell.model();
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                       operations_of(c.group), {});
        ASSERT_FALSE(peaks.empty());
        int holes = 0;
        for (const map_peak& p : peaks) {
            const bool maximum = p.sign == peak_sign::maximum;
            holes += maximum ? 0 : 1;
            const frac3 start = grid_point(layout, p);
            SCOPED_TRACE(testing::Message() << (maximum ? "maximum" : "minimum") << " from "
                                            << start[0] << ' ' << start[1] << ' ' << start[2]);
            if (part) {
                // Around the atoms only: 6 grid points on every side.
                bool inside = true;
                for (std::size_t d = 0; d < 3; ++d)
                    inside = inside && p.grid[d] >= 6 && p.grid[d] + 6 < layout.nxyzt[d];
                if (!inside) continue;
            }
            const frac3 truth = test::newton_extremum(series, start, maximum ? 1 : -1);
            const double height = series(truth).f;
            EXPECT_LT(from_images(metric, ops, p.frac, truth), c.distance);
            EXPECT_NEAR(p.height, height, c.fraction * std::fabs(height));
            // Never below the grid, and within a step of the grid point.
            const float grid_value = value_at(layout, p);
            if (maximum) {
                EXPECT_GE(p.height, grid_value);
            } else {
                EXPECT_LE(p.height, grid_value);
            }
            for (std::size_t a = 0; a < 3; ++a) {
                const double steps =
                    std::fabs(std::remainder(truth[a] - start[a], 1.0)) * layout.nxyzi[a];
                EXPECT_LE(steps, 1.0) << a;
            }
        }
        EXPECT_EQ(holes > 0, difference);
    }
}

// A peak of a map that fills its cell through the symmetry comes out the same from whichever of
// its equivalent grid points the refinement starts: the map of a P 1 21/c 1 series over the
// whole cell, searched with P 1 (each image is then a peak of its own), lists the four images
// of each atom at positions that the operations carry into one another, with one height.
TEST(PeakRefinement, DoesNotDependOnWhichEquivalentPointStarted) {
    const cell_case monoclinic = {"monoclinic", 5.2, 6.3, 7.4, 90, 104, 90};
    const test::cell_metric metric = monoclinic.metric();
    const std::vector<test::fractional_op> ops = test::fractional_ops("P 1 21/c 1");
    const test::fourier_series series(metric, {{{0.12, 0.21, 0.33}, 20, 1.2}}, ops, 0.9);
    const test::map_spec layout =
        test::sampled_map(grid_of(monoclinic, 0.3), [&](const frac3& x) { return series(x).f; });
    const crystal_model model = monoclinic.model();
    const std::vector<map_peak> peaks = find_peaks(
        test::map_from_spec(layout), model, build_cell_matrices(model.cell), {IDENTITY_OP}, {});
    ASSERT_GE(peaks.size(), 4u);
    for (std::size_t n = 1; n < 4; ++n) {
        EXPECT_NEAR(peaks[n].height, peaks[0].height, 1e-6 * peaks[0].height);
        double nearest = INFINITY;
        for (const test::fractional_op& op : ops)
            nearest = std::min(nearest, metric.distance(op(peaks[0].frac), peaks[n].frac));
        EXPECT_LT(nearest, 1e-4) << n;
    }
}

// The Fourier series of real structures: every atom of phase 1 of experiment files of the real
// world (each image under the phase's space group; the form factors of fourier_series, B 1 A^2),
// every reflection to 0.9 A but F000, sampled exactly over the whole cell on a grid of about
// 0.3 A. Every maximum the grid shows above 3 sigma lies within 0.01 A of the series' own
// and has its height within 1 % of the series' value there.
TEST(PeakRefinement, FindsTheMaximaOfRealStructuresSeries) {
    const std::filesystem::path folder = std::filesystem::path(PELD_SHARED_DATA) / "exp";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
    for (const char* name : {"B_SI3N4X.EXP", "PBSO4X.EXP", "FAP.EXP", "SUCROSE.EXP"}) {
        SCOPED_TRACE(name);
        std::filebuf file;
        ASSERT_TRUE(file.open(folder / name, std::ios::in | std::ios::binary));
        const std::vector<exp_phase> phases = read_exp_phases(file);
        ASSERT_FALSE(phases.empty());
        ASSERT_EQ(file.pubseekpos(0, std::ios::in), std::streampos(0));
        const std::optional<std::string> symbol =
            read_space_group_symbol(file, phases[0].phase_number.value_or(1));
        ASSERT_TRUE(symbol);
        const std::optional<space_group_setting> group = find_space_group(*symbol);
        ASSERT_TRUE(group) << *symbol;
        std::vector<test::fractional_op> ops;
        for (const symmetry_op& op : group->operations) {
            test::fractional_op f{op.rot, {}};
            for (int a = 0; a < 3; ++a) f.tran[a] = op.tran[a] / 24.0;
            ops.push_back(f);
        }
        const crystal_model& crystal = phases[0].crystal;
        const unit_cell& u = crystal.cell;
        const cell_case cell = {name, u.a, u.b, u.c, u.alpha, u.beta, u.gamma};
        std::vector<test::series_atom> atoms;
        for (const atom_record& atom : crystal.atoms) {
            const double z = atomic_number(atom.element).value_or(1);
            atoms.push_back({{atom.x, atom.y, atom.z}, z * atom.occupancy, 1.0});
        }
        const test::cell_metric metric = cell.metric();
        const test::fourier_series series(metric, atoms, ops, 0.9);
        const test::map_spec layout =
            test::sampled_map(grid_of(cell, 0.3), [&](const frac3& x) { return series(x).f; });
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), crystal, build_cell_matrices(crystal.cell),
                       group->operations, {});
        ASSERT_FALSE(peaks.empty());
        for (const map_peak& p : peaks) {
            const frac3 truth = test::newton_extremum(series, grid_point(layout, p), 1);
            const double height = series(truth).f;
            EXPECT_LT(from_images(metric, ops, p.frac, truth), 0.01) << p.number;
            EXPECT_NEAR(p.height, height, 0.01 * height) << p.number;
        }
    }
}

// --- invariance --------------------------------------------------------------------------------

struct invariance_map {
    const char* what;
    cell_case cell;
    const char* group;
    test::map_spec layout;
};

// What the peaks of a map are when every value is changed by `change`.
std::vector<map_peak> peaks_changed(const invariance_map& m,
                                    const std::function<double(double)>& change,
                                    const char* maptyp = nullptr) {
    test::map_spec layout = m.layout;
    if (maptyp != nullptr) layout.maptyp = maptyp;
    for (auto& section : layout.sections)
        for (float& v : section) v = static_cast<float>(change(v));
    const crystal_model model = m.cell.model();
    return find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                      operations_of(m.group), {});
}

// Adding a constant to a map moves no peak (within 0.001 A) and adds it to every height (within
// 1e-5 of the height); a positive factor moves nothing and scales every height; a difference
// map negated has each peak as a hole at the same place and depth. Over a series that fills its
// cell, the same in P 1 21/c 1 over its asymmetric unit, and Gaussians in a part of a cell.
TEST(PeakRefinement, ConstantsFactorsAndNegationMoveNothing) {
    const cell_case triclinic = {"triclinic", 6.1, 6.9, 7.3, 81, 76, 69};
    const cell_case monoclinic = {"monoclinic", 7, 8, 9, 90, 100, 90};
    const test::cell_metric tri = triclinic.metric();
    const test::fourier_series series(tri,
                                      {{{0.21, 0.33, 0.42}, 14, 1.5},
                                       {{0.43, 0.31, 0.47}, 8, 1.2},
                                       {{0.71, 0.82, 0.14}, 26, 1.0}},
                                      test::fractional_ops("P 1"), 1.0);
    test::map_spec part = grid_of(triclinic, 0.25, "DELF");
    part.nxyzo = {2, 4, 6};
    part.nxyzt = {20, 20, 22};
    const test::gaussian_density gaussians(tri, 0.4, {{{0.3, 0.4, 0.5}, 5}, {{0.5, 0.55, 0.4}, -4}},
                                           test::fractional_ops("P 1"));
    const test::p21c_scene scene;
    test::map_spec p21c = scene.source;
    p21c.maptyp = "DELF";
    const invariance_map maps[] = {
        {"a series over the whole cell", triclinic, "P 1",
         test::sampled_map(grid_of(triclinic, 1.0 / 3, "DELF"),
                           [&](const frac3& x) { return series(x).f; })},
        {"P 1 21/c 1 over its asymmetric unit", monoclinic, "P 1 21/c 1", p21c},
        {"Gaussians in a part of the cell", triclinic, "P 1", test::sampled_map(part, gaussians)},
    };
    for (const invariance_map& m : maps) {
        SCOPED_TRACE(m.what);
        const test::cell_metric metric = m.cell.metric();
        const std::vector<map_peak> base = peaks_changed(m, [](double v) { return v; });
        ASSERT_GE(base.size(), 2u);
        struct change_case {
            std::string what;
            std::function<double(double)> change;
            double scale, shift; // the heights become scale h + shift
            bool negated;
        };
        const change_case changes[] = {
            {"+ 0.3", [](double v) { return v + 0.3; }, 1, 0.3, false},
            {"- 2.5", [](double v) { return v - 2.5; }, 1, -2.5, false},
            {"+ 40", [](double v) { return v + 40; }, 1, 40, false},
            {"times 0.37", [](double v) { return v * 0.37; }, 0.37, 0, false},
            {"times 12", [](double v) { return v * 12; }, 12, 0, false},
            {"negated", [](double v) { return -v; }, -1, 0, true},
        };
        for (const change_case& c : changes) {
            SCOPED_TRACE(c.what);
            const std::vector<map_peak> changed = peaks_changed(m, c.change);
            ASSERT_EQ(changed.size(), base.size());
            for (std::size_t n = 0; n < base.size(); ++n) {
                // Negated, the maxima become the minima and the other way round, each list in
                // its order.
                const map_peak& b = base[n];
                const auto same =
                    std::find_if(changed.begin(), changed.end(), [&](const map_peak& p) {
                        return (p.sign == b.sign) != c.negated &&
                               metric.distance(p.frac, b.frac) < 0.05;
                    });
                ASSERT_NE(same, changed.end()) << n;
                EXPECT_LT(metric.distance(same->frac, b.frac), 0.001) << n;
                const double expected = c.scale * b.height + c.shift;
                EXPECT_NEAR(same->height, expected, 1e-5 * std::fabs(expected)) << n;
                EXPECT_EQ(same->multiplicity, b.multiplicity);
            }
        }
    }
}

// --- Gaussians on backgrounds ------------------------------------------------------------------

// The cases of a map without F000 and of a raised background: a Gaussian of height 9 and sigma
// 0.274 A at the centre of a grid cube of a 6 A cube on 20 divisions, less 0.3 everywhere, is
// where it is without the 0.3 and 0.3 lower; a Gaussian of height 0.7 and sigma 0.35 A in a
// triclinic cell on a 0.3 A grid, on backgrounds of +0.3 and +1.0 and on a slope of 0.5 per A
// (in a part of the cell, as a slope goes on beyond any cell), within 0.01 A and 1 % of the
// density's own maximum.
TEST(PeakRefinement, GaussiansOnABackgroundStayWhereTheDensityPeaks) {
    {
        SCOPED_TRACE("a map without F000");
        const cell_case cube = {"cubic", 6, 6, 6, 90, 90, 90};
        const test::gaussian_density g(cube.metric(), 0.274, {{{0.525, 0.525, 0.525}, 9}},
                                       test::fractional_ops("P 1"));
        const invariance_map m = {"", cube, "P 1", test::sampled_map(grid_of(cube, 0.3), g)};
        const std::vector<map_peak> alone = peaks_changed(m, [](double v) { return v; });
        const std::vector<map_peak> lowered = peaks_changed(m, [](double v) { return v - 0.3; });
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(lowered.size(), 1u);
        for (std::size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(alone[0].frac[a], 0.525, 1e-6);
            EXPECT_NEAR(lowered[0].frac[a], 0.525, 1e-6);
        }
        EXPECT_NEAR(lowered[0].height, alone[0].height - 0.3, 1e-5);
    }
    const cell_case triclinic = {"triclinic", 7.1, 8.3, 9.7, 78, 84, 69};
    const test::cell_metric metric = triclinic.metric();
    const test::gaussian_density g(metric, 0.35, {{{0.31, 0.27, 0.62}, 0.7}},
                                   test::fractional_ops("P 1"));
    struct background_case {
        const char* what;
        double offset, slope;
        double expected; // the density's maximum; 0 to find it by Newton's method
    };
    const background_case cases[] = {
        {"+0.3", 0.3, 0, 1.0},
        {"+1.0", 1.0, 0, 1.7},
        {"-0.21", -0.21, 0, 0.49},
        {"a slope of 0.5 per A", 0, 0.5, 0},
        {"a slope of -0.5 per A over +2.0", 2.0, -0.5, 0},
    };
    for (const background_case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::gaussian_background density{g, c.offset, c.slope};
        test::map_spec layout = grid_of(triclinic, 0.3);
        if (c.slope != 0) {
            layout.nxyzo = {0, 0, 12};
            layout.nxyzt = {20, 20, 20};
        }
        layout = test::sampled_map(layout, [&](const frac3& x) { return density(x).f; });
        const crystal_model model = triclinic.model();
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                       {IDENTITY_OP}, {0.1, 50}); // a slope makes the map's sigma large
        ASSERT_EQ(peaks.size(), 1u);
        const frac3 truth = test::newton_extremum(density, {0.31, 0.27, 0.62}, 1);
        const double height = c.expected != 0 ? c.expected : density(truth).f;
        EXPECT_NEAR(density(truth).f, height, 1e-9);
        EXPECT_LT(metric.distance(peaks[0].frac, truth), 0.01);
        EXPECT_NEAR(peaks[0].height, height, 0.01 * std::fabs(height));
        EXPECT_GE(peaks[0].height, value_at(layout, peaks[0]));
    }
}

// A region that reaches only 3, 2 or 1 grid points past the peak on each side: the polynomial
// through the 7, 5 or 3 points of each direction. A Gaussian of sigma 0.4 A on a 0.3 A grid is
// smooth over so few points, and the polynomial's maximum lies near the density's.
TEST(PeakRefinement, SmallRegionsUseThePolynomialThroughTheirPoints) {
    const cell_case cube = {"cubic", 6, 6, 6, 90, 90, 90};
    const test::gaussian_density g(cube.metric(), 0.4, {{{0.31, 0.42, 0.58}, 9}},
                                   test::fractional_ops("P 1"));
    struct region_case {
        std::int32_t reach;      // grid points on each side of the peak's grid point (6, 8, 12)
        double distance, height; // what the polynomial of so many points may be off by
    };
    const region_case cases[] = {{3, 0.01, 0.01}, {2, 0.02, 0.02}, {1, 0.06, 0.06}};
    for (const region_case& c : cases) {
        SCOPED_TRACE(c.reach);
        test::map_spec layout = grid_of(cube, 0.3);
        layout.nxyzo = {6 - c.reach, 8 - c.reach, 12 - c.reach};
        layout.nxyzt = {2 * c.reach + 1, 2 * c.reach + 1, 2 * c.reach + 1};
        layout = test::sampled_map(layout, g);
        const crystal_model model = cube.model();
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                       {IDENTITY_OP}, {0.5, 50});
        ASSERT_EQ(peaks.size(), 1u);
        EXPECT_LT(cube.metric().distance(peaks[0].frac, {0.31, 0.42, 0.58}), c.distance);
        EXPECT_NEAR(peaks[0].height, 9.0, 9.0 * c.height);
        EXPECT_GT(peaks[0].height, value_at(layout, peaks[0]) + 0.1); // refined off its grid point
    }
}

// Close neighbours: an H atom 1 A from its C, each a Gaussian, and light atoms on the flank of a
// heavy one, on grids of steps no longer than the narrowest sigma. Each maximum is within 0.01 A
// and 1 % of the density's own, which the neighbour moves off the atom's centre.
TEST(PeakRefinement, NeighboursOnEachOthersFlanks) {
    const cell_case cell = {"monoclinic", 7.2, 6.4, 8.1, 90, 97, 90};
    const test::cell_metric metric = cell.metric();
    struct neighbour_case {
        const char* what;
        std::vector<test::gaussian_peak> atoms;
        double width, step;
    };
    const neighbour_case cases[] = {
        {"C and H, 1 A apart",
         {{{0.4, 0.4, 0.4}, 6}, {{0.4 + 1.0 / 7.2, 0.4, 0.4}, 1.5}},
         0.3,
         0.25},
        {"Pb with two O at 2.3 A",
         {{{0.3, 0.3, 0.3}, 80},
          {{0.3, 0.3 + 2.3 / 6.4, 0.3}, 8},
          {{0.3 + 2.3 / 7.2, 0.3, 0.3}, 8}},
         0.4,
         0.25},
    };
    for (const neighbour_case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::gaussian_density g(metric, c.width, c.atoms, test::fractional_ops("P 1"));
        const test::gaussian_background density{g, 0, 0};
        const test::map_spec layout = test::sampled_map(grid_of(cell, c.step), g);
        const crystal_model model = cell.model();
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                       {IDENTITY_OP}, {0.5, 50});
        ASSERT_EQ(peaks.size(), c.atoms.size());
        for (const map_peak& p : peaks) {
            const frac3 truth = test::newton_extremum(density, grid_point(layout, p), 1);
            const double height = density(truth).f;
            EXPECT_LT(metric.distance(p.frac, truth), 0.01);
            EXPECT_NEAR(p.height, height, 0.01 * height);
        }
    }
}

// Fluorite's Fourier map without F000 (its mean is 0, so every atom sits in negative ripples):
// F on its site (1/4, 1/4, 1/4), 8 times in the cell, and Ca on (0, 0, 0), 4 times, each at the
// series' own height there.
TEST(PeakRefinement, FluoriteWithoutF000HasItsSites) {
    const cell_case cell = {"cubic", 5.463, 5.463, 5.463, 90, 90, 90};
    const test::cell_metric metric = cell.metric();
    const std::vector<test::fractional_op> ops = test::fractional_ops("F m -3 m");
    const test::fourier_series series(metric, {{{0, 0, 0}, 20, 0.6}, {{0.25, 0.25, 0.25}, 9, 0.9}},
                                      ops, 1.0);
    const test::map_spec layout =
        test::sampled_map(grid_of(cell, 5.463 / 16), [&](const frac3& x) { return series(x).f; });
    const crystal_model model = cell.model();
    const std::vector<map_peak> peaks =
        find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                   operations_of("F m -3 m"), {});
    ASSERT_GE(peaks.size(), 2u);
    EXPECT_LT(from_images(metric, ops, peaks[0].frac, {0, 0, 0}), 0.01);
    EXPECT_EQ(peaks[0].multiplicity, 4);
    EXPECT_NEAR(peaks[0].height, series({0, 0, 0}).f, 0.01 * series({0, 0, 0}).f);
    EXPECT_LT(from_images(metric, ops, peaks[1].frac, {0.25, 0.25, 0.25}), 0.01);
    EXPECT_EQ(peaks[1].multiplicity, 8);
    EXPECT_NEAR(peaks[1].height, series({0.25, 0.25, 0.25}).f, 0.01 * series({0.25, 0.25, 0.25}).f);
}

// --- the image listed ----------------------------------------------------------------------------

// Of a peak's images, the one the map's region holds is listed: a Gaussian at x = 0.985 of an
// 8 A cube on 24 divisions, mapped from 0 to 1 (25 points), is found from the grid point at 0
// (whose repeat at 1 is the same point) and listed at 0.985, not at -0.015; in P -1 over the
// whole cell, of the two images that the region holds, the one nearer its first point.
TEST(PeakRefinement, ListsTheImageThatTheMapHolds) {
    const cell_case cube = {"cubic", 8, 8, 8, 90, 90, 90};
    struct image_case {
        const char* what;
        const char* group;
        std::array<std::int32_t, 3> nxyzo, nxyzt;
        frac3 peak, listed;
    };
    const image_case cases[] = {
        {"P 1 from 0 to 1", "P 1", {0, 0, 0}, {25, 25, 25}, {0.985, 0.3, 0.3}, {0.985, 0.3, 0.3}},
        {"P 1 from -1/2 to 1/2",
         "P 1",
         {-12, -12, -12},
         {25, 25, 25},
         {0.985, 0.3, 0.3},
         {-0.015, 0.3, 0.3}},
        {"P -1 from 0 to 1", "P -1", {0, 0, 0}, {25, 25, 25}, {0.8, 0.7, 0.6}, {0.2, 0.3, 0.4}},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::gaussian_density g(cube.metric(), 0.35, {{c.peak, 10}},
                                       test::fractional_ops(c.group));
        test::map_spec layout = grid_of(cube, 8.0 / 24);
        layout.nxyzo = c.nxyzo;
        layout.nxyzt = c.nxyzt;
        layout = test::sampled_map(layout, g);
        const crystal_model model = cube.model();
        const std::vector<map_peak> peaks =
            find_peaks(test::map_from_spec(layout), model, build_cell_matrices(model.cell),
                       operations_of(c.group), {});
        ASSERT_EQ(peaks.size(), 1u);
        // The Gaussian, 1.05 steps wide, is within 0.001 A of where it was put.
        for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(peaks[0].frac[a], c.listed[a], 2e-4) << a;
    }
}

} // namespace
} // namespace peld
