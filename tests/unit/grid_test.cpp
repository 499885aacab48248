// Grid mapping, interpolation and the Cartesian box. Most cases give hand-set matrices
// (the identity, so that Cartesian and fractional coordinates agree) to keep the arithmetic plain.
#include "geometry/grid.hpp"

#include "catch_fatal.hpp"
#include "geometry/cell_matrices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace peld {
namespace {

using ints = std::array<std::int32_t, 3>;
using floats = std::array<float, 3>;

map_header grid(std::int32_t msect, ints nxyzi, ints nxyzo, ints nxyzt) {
    map_header h;
    h.msect = msect;
    h.axes = *axes_of_msect(msect);
    h.nxyzi = nxyzi;
    h.nxyzo = nxyzo;
    h.nxyzt = nxyzt;
    h.nrho = nxyzt[0] * nxyzt[1];
    return h;
}

// A cell and its matrices.
struct cell_geometry {
    unit_cell cell;
    cell_matrices m;
};

cell_geometry geometry_of(const unit_cell& cell) {
    return {cell, build_cell_matrices(cell)};
}

cell_geometry identity_model() {
    cell_geometry g;
    g.cell.a = g.cell.b = g.cell.c = 1;
    for (auto* m : {&g.m.to_cartesian, &g.m.to_fractional}) (*m)[0] = (*m)[4] = (*m)[8] = 1;
    return g;
}

// Sections of nxyzt[0] x nxyzt[1] values, all 0.
std::vector<map_section> zero_sections(const map_header& h) {
    std::vector<map_section> sections(static_cast<std::size_t>(h.nxyzt[2]));
    for (auto& s : sections) s.values.assign(static_cast<std::size_t>(h.nrho), 0.0f);
    return sections;
}

TEST(Grid, GridPointToFractionalForEachSectionDirection) {
    struct direction_case {
        std::int32_t msect;
        floats expected;
    };
    const direction_case cases[] = {
        {1, {0.4f, 0.2f, 0.3f}}, {2, {0.3f, 0.4f, 0.2f}}, {3, {0.2f, 0.3f, 0.4f}}};
    for (const auto& c : cases) {
        const map_header h = grid(c.msect, {10, 10, 10}, {0, 0, 0}, {11, 11, 11});
        EXPECT_EQ(grid_to_fractional(h, 2, 3, 4), c.expected) << c.msect;
    }
    // The start index adds in; any index is accepted, and the sum does not overflow.
    const map_header h = grid(3, {4, 5, 8}, {-2, 1, 3}, {1, 1, 1});
    EXPECT_EQ(grid_to_fractional(h, 1, -6, 5), (floats{-0.25f, -1.0f, 1.0f}));
    const map_header wide =
        grid(3, {1, 1, 1}, {std::numeric_limits<std::int32_t>::max(), 0, 0}, {1, 1, 1});
    EXPECT_EQ(grid_to_fractional(wide, 1, 0, 0)[0], 0x1p31f);
}

TEST(Grid, LocateGridCell) {
    const map_header h = grid(3, {10, 10, 10}, {0, 0, 0}, {4, 4, 4});
    // A point on a grid plane belongs to the cell above it: 10 x 0.1f is a hair above 1.
    EXPECT_EQ(locate_grid_cell(h, 0.1f, 0.0f, 0.25f), (ints{1, 0, 2}));
    // On the last plane (10 x 0.3f gives 3.0000001 = nxyzt - 1 and a hair), or a hair below the
    // first: the cell at that face. Beyond 1e-4 of a step: outside.
    EXPECT_EQ(locate_grid_cell(h, 0.3f, 0.0f, 0.0f), (ints{2, 0, 0}));
    EXPECT_EQ(locate_grid_cell(h, 0.0f, -1e-9f, 0.0f), (ints{0, 0, 0}));
    EXPECT_EQ(locate_grid_cell(h, 0.0f, 0.0f, 0.2999f), (ints{0, 0, 2}));
    EXPECT_EQ(locate_grid_cell(h, 0.30002f, 0.0f, 0.0f), (ints{-1, -1, -1})); // 3.0002
    EXPECT_EQ(locate_grid_cell(h, 0.0f, -2e-5f, 0.0f), (ints{-1, -1, -1}));   // -0.0002

    // A map starting at index 7: 10 x 0.7f is 6.99999988, a hair below its own first point.
    const map_header shifted = grid(3, {10, 10, 10}, {7, 0, 0}, {3, 3, 3});
    EXPECT_EQ(locate_grid_cell(shifted, 0.7f, 0.0f, 0.0f), (ints{0, 0, 0}));
    EXPECT_EQ(locate_grid_cell(shifted, 0.75f, 0.0f, 0.0f), (ints{0, 0, 0}));

    // msect 1 takes i from fy, j from fz, k from fx; msect 2 i from fz, j from fx, k from fy.
    const map_header one = grid(1, {10, 10, 10}, {0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(locate_grid_cell(one, 0.35f, 0.15f, 0.25f), (ints{1, 2, 3}));
    const map_header two = grid(2, {10, 10, 10}, {0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(locate_grid_cell(two, 0.35f, 0.15f, 0.25f), (ints{2, 3, 1}));
}

TEST(Grid, CoordinatesWithoutAMeaningCountAsOutside) {
    const map_header h = grid(3, {10, 10, 10}, {0, 0, 0}, {4, 4, 4});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const floats& f : {floats{nan, 0, 0}, floats{0, inf, 0}, floats{0, 0, -inf},
                            floats{1e30f, 0, 0}, floats{0, -1e30f, 0}})
        EXPECT_EQ(locate_grid_cell(h, f[0], f[1], f[2]), (ints{-1, -1, -1}));
    // No divisions along a direction: nothing lies inside the map.
    const map_header flat = grid(3, {10, 0, 10}, {0, 0, 0}, {4, 4, 4});
    EXPECT_EQ(locate_grid_cell(flat, 0.1f, 0.0f, 0.1f), (ints{-1, -1, -1}));
    // A count that does not allow a cell, even a negative one.
    const map_header negative = grid(3, {10, 10, 10}, {0, 0, 0}, {-4, 4, 4});
    EXPECT_EQ(locate_grid_cell(negative, 0.1f, 0.1f, 0.1f), (ints{-1, -1, -1}));
}

TEST(Grid, CentreOfACellWithOneCornerEight) {
    const map_header h = grid(3, {2, 2, 2}, {0, 0, 0}, {2, 2, 2});
    auto sections = zero_sections(h);
    sections[1].values[1 + 1 * 2] = 8.0f; // v[1][1][1]
    const auto model = identity_model();
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.25f, 0.25f, 0.25f), 1.0);
    // On the lower corner the weights are 0.
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.0f, 0.0f, 0.0f), 0.0);
    sections[0].values[0] = 5.0f;
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.0f, 0.0f, 0.0f), 5.0);
    // On the last plane x = 0.5 the face's values: 8 at the face's far corner, weights 1/2 and
    // 1/2, give 2.
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.5f, 0.25f, 0.25f), 2.0);
    // A hair below y = 0 the face y = 0: 5 at its corner (0, 0), weights 1/2 and 1/2, give 1.25
    // less the hair's share of the slope towards the corner of 8.
    EXPECT_NEAR(interpolate_density(model.m, h, sections, 0.25f, -1e-9f, 0.25f), 1.25, 1e-8);
    // Beyond the tolerance (2 x 1e-4 of a step below): outside.
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.25f, -1e-4f, 0.25f), 0.0);
}

TEST(Grid, HalfwayAcrossGivesTheMeanForEachSectionDirection) {
    // Map points (0, 0, 0) = 2 and (1, 0, 0) = 6. msect 1 runs across along y, msect 2 along z;
    // the cell (0.25 wide along every axis) is entered at its lower corner otherwise.
    struct mean_case {
        std::int32_t msect;
        floats point;
    };
    const mean_case cases[] = {
        {1, {0.0f, 0.125f, 0.0f}}, {2, {0.0f, 0.0f, 0.125f}}, {3, {0.125f, 0.0f, 0.0f}}};
    const auto model = identity_model();
    for (const auto& c : cases) {
        const map_header h = grid(c.msect, {4, 4, 4}, {0, 0, 0}, {3, 3, 3});
        auto sections = zero_sections(h);
        sections[0].values[0] = 2.0f;
        sections[0].values[1] = 6.0f;
        sections[1].values[0] = 100.0f; // the next section is not reached with a weight of 0
        EXPECT_EQ(interpolate_density(model.m, h, sections, c.point[0], c.point[1], c.point[2]),
                  4.0)
            << c.msect;
    }
}

TEST(Grid, OneSectionGivesZeroEverywhere) {
    const map_header h = grid(3, {2, 2, 2}, {0, 0, 0}, {2, 2, 1});
    std::vector<map_section> sections(1);
    sections[0].values = {1, 2, 3, 4};
    const auto model = identity_model();
    for (const float z : {0.0f, 0.1f, -0.1f})
        EXPECT_EQ(interpolate_density(model.m, h, sections, 0.1f, 0.1f, z), 0.0);
    const cartesian_box box = cartesian_bounds(model.cell, model.m, h);
    EXPECT_EQ(box.zmin, box.zmax);
}

TEST(Grid, InterpolationRoundsWhereTheFormatDoes) {
    // nxyzi 3: the cell runs from 0 to float(1/3) on each axis, and at 0.1f every weight is
    // w = 0.1f / float(1/3) = 0.2999999955296518. Corners v000 0, v001 0, v100 1, v101 2,
    // v010 3, v011 3, v110 5, v111 7 (v[across][down][section]). Worked by hand:
    //   c[1][0] = float(1 + w)            c[1][1] = 5 + 2w
    //   c0 = float(0 + float(w) x 3)      c1 = c[1][0] + float(w) x (c[1][1] - c[1][0])
    //   result = c0 + w x (c1 - c0) = 0x1.683125efced93p+0 (1.4069999418705705).
    // All in double it would be 1.4069999755471954.
    const map_header h = grid(3, {3, 3, 3}, {0, 0, 0}, {2, 2, 2});
    auto sections = zero_sections(h);
    sections[0].values = {0, 1, 3, 5};
    sections[1].values = {0, 2, 3, 7};
    const auto model = identity_model();
    EXPECT_EQ(interpolate_density(model.m, h, sections, 0.1f, 0.1f, 0.1f), 0x1.683125efced93p+0);
}

// Fractional coordinates given in double, for every section direction and a shifted origin: at
// each grid point the point's value exactly; halfway between two neighbours along each axis their
// mean (as float rounds the corner sums); at the faces the tolerance of the writers' search.
TEST(Grid, InterpolateFractionalAtGridPointsHalfwayAndAtTheFaces) {
    for (const std::int32_t msect : {1, 2, 3}) {
        SCOPED_TRACE(msect);
        const map_header h = grid(msect, {6, 8, 10}, {1, -2, 3}, {3, 4, 5});
        auto sections = zero_sections(h);
        for (std::size_t k = 0; k < sections.size(); ++k)
            for (std::size_t p = 0; p < sections[k].values.size(); ++p)
                sections[k].values[p] = 100.0f * static_cast<float>(k) + static_cast<float>(p);
        const std::size_t* axis = h.axes.of_direction.data();
        // The fractional coordinates, by cell axis, of direction indices (i, j, k), any real.
        auto frac = [&](double i, double j, double k) {
            const double index[3] = {i, j, k};
            std::array<double, 3> f{};
            for (std::size_t d = 0; d < 3; ++d)
                f[axis[d]] = (index[d] + h.nxyzo[d]) / static_cast<double>(h.nxyzi[d]);
            return f;
        };
        auto at = [&](const std::array<double, 3>& f) {
            return interpolate_fractional(h, sections, f[0], f[1], f[2]);
        };
        auto value = [&](int i, int j, int k) {
            return static_cast<double>(sections[std::size_t(k)].values[std::size_t(i + 3 * j)]);
        };
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(at(frac(i, j, k)), value(i, j, k)) << i << j << k;
                    if (i < 2) {
                        EXPECT_NEAR(at(frac(i + 0.5, j, k)),
                                    (value(i, j, k) + value(i + 1, j, k)) / 2, 1e-12);
                    }
                    if (j < 3) {
                        EXPECT_NEAR(at(frac(i, j + 0.5, k)),
                                    (value(i, j, k) + value(i, j + 1, k)) / 2, 1e-4);
                    }
                    if (k < 4) {
                        EXPECT_NEAR(at(frac(i, j, k + 0.5)),
                                    (value(i, j, k) + value(i, j, k + 1)) / 2, 1e-4);
                    }
                }
        // Up to 1e-4 of a step beyond a face the face's cell, further out nothing.
        EXPECT_NEAR(at(frac(2 + 0.5e-4, 1, 1)), value(2, 1, 1), 1e-2);
        EXPECT_NEAR(at(frac(1, -0.5e-4, 1)), value(1, 0, 1), 1e-2);
        EXPECT_EQ(at(frac(2 + 2e-4, 1, 1)), 0.0);
        EXPECT_EQ(at(frac(1, 1, -2e-4)), 0.0);
        EXPECT_EQ(at(frac(1, 1, 4.5)), 0.0);
        EXPECT_EQ(at({std::nan(""), 0.5, 0.5}), 0.0);
    }
}

// On a map with the identity matrices, the fractional interpolation and the writers' Cartesian
// one agree at the same points within the difference of float and double grid planes.
TEST(Grid, InterpolateFractionalAgreesWithInterpolateDensity) {
    const map_header h = grid(2, {7, 9, 11}, {-1, 2, 0}, {5, 6, 7});
    auto sections = zero_sections(h);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> density(-50.0f, 200.0f), coordinate(-0.2f, 1.1f);
    for (auto& s : sections)
        for (float& v : s.values) v = density(random);
    const auto model = identity_model();
    int inside = 0;
    for (int n = 0; n < 2000; ++n) {
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        const double cartesian = interpolate_density(model.m, h, sections, x, y, z);
        const double fractional = interpolate_fractional(h, sections, x, y, z);
        EXPECT_NEAR(fractional, cartesian, 1e-3) << x << ' ' << y << ' ' << z;
        EXPECT_EQ(fractional == 0.0, cartesian == 0.0);
        if (cartesian != 0.0) ++inside;
    }
    EXPECT_GT(inside, 100);
}

TEST(Grid, BoundsOfAnOrthogonalFullCellGrid) {
    const cell_geometry model = geometry_of({10, 20, 30, 90, 90, 90});
    const map_header h = grid(3, {5, 4, 10}, {0, 0, 0}, {6, 5, 11});
    const cartesian_box box = cartesian_bounds(model.cell, model.m, h);
    // The minima are the tiny negative off-diagonal elements, e.g. xmin = b cos(gamma) + c
    // cos(beta).
    EXPECT_NEAR(box.xmin, 0.0, 1e-9);
    EXPECT_LT(box.xmin, 0.0f);
    EXPECT_NEAR(box.ymin, 0.0, 1e-9);
    EXPECT_EQ(box.zmin, 0.0f);
    EXPECT_EQ(box.xmax, 10.0f);
    EXPECT_EQ(box.ymax, 20.0f);
    EXPECT_EQ(box.zmax, 30.0f);
    EXPECT_EQ(box.xstep, 2.0f);
    EXPECT_EQ(box.ystep, 5.0f);
    EXPECT_EQ(box.zstep, 3.0f);
}

TEST(Grid, BoundsOfAMonoclinicGrid) {
    // a 4, b 5, c 6, beta 120: the cell's corner (0, 0, 1) lies at x = c cos(beta) = -3 and
    // z = c sin(beta) = 5.19615. The grid covers half of b only, from index 2 of 8.
    const cell_geometry model = geometry_of({4, 5, 6, 90, 120, 90});
    const map_header h = grid(3, {8, 8, 3}, {0, 2, 0}, {9, 5, 4});
    const cartesian_box box = cartesian_bounds(model.cell, model.m, h);
    EXPECT_NEAR(box.xmin, -3.0, 1e-5);
    EXPECT_NEAR(box.xmax, 4.0, 1e-5);
    EXPECT_NEAR(box.ymin, 1.25, 1e-5);
    EXPECT_NEAR(box.ymax, 3.75, 1e-5);
    EXPECT_EQ(box.zmin, 0.0f);
    EXPECT_NEAR(box.zmax, 5.196152, 1e-5);
    EXPECT_EQ(box.xstep, 0.5f);
    EXPECT_EQ(box.ystep, 0.625f);
    EXPECT_EQ(box.zstep, 2.0f);
}

// The sampler is interpolate_density with the per-map work done once: over random points in and
// around the map (on grid planes too), for every section direction, triclinic and orthogonal
// cells, shifted origins and maps it cannot take whole, it gives the same bits, point by point,
// along lines and along stretches of lines.
TEST(Grid, SamplerGivesTheBitsOfInterpolateDensity) {
    struct sampler_case {
        std::int32_t msect;
        float a, b, c, alpha, beta, gamma;
        ints nxyzi, nxyzo, nxyzt;
        bool short_last_section;
    };
    const sampler_case cases[] = {
        {3, 7.1f, 8.3f, 9.7f, 78, 84, 69, {12, 14, 16}, {0, 0, 0}, {13, 15, 17}, false},
        {1, 7.1f, 8.3f, 9.7f, 78, 84, 69, {12, 14, 16}, {-3, 2, 5}, {9, 7, 6}, false},
        {2, 10, 20, 30, 90, 90, 90, {5, 4, 10}, {1, 0, -2}, {6, 5, 11}, false},
        {3, 4, 5, 6, 90, 120, 90, {8, 8, 3}, {0, 2, 0}, {9, 5, 4}, true},
        {3, 4, 5, 6, 90, 120, 90, {8, 0, 3}, {0, 2, 0}, {9, 5, 4}, false},
        {3, 4, 5, 6, 90, 120, 90, {8, 8, 3}, {0, 2, 0}, {9, 1, 4}, false},
    };
    std::mt19937 random(99);
    std::uniform_real_distribution<float> density(-50.0f, 200.0f);
    for (const auto& c : cases) {
        const cell_geometry model = geometry_of({c.a, c.b, c.c, c.alpha, c.beta, c.gamma});
        const map_header h = grid(c.msect, c.nxyzi, c.nxyzo, c.nxyzt);
        auto sections = zero_sections(h);
        for (auto& s : sections)
            for (float& v : s.values) v = density(random);
        if (c.short_last_section) sections.back().values.resize(3);
        const density_sampler sampler(model.m, h, sections);

        cartesian_box box = cartesian_bounds(model.cell, model.m, h);
        if (c.nxyzi[1] == 0) box = {-5, 0, 5, -5, 0, 5, -5, 0, 5};
        std::uniform_real_distribution<float> x(box.xmin - 1, box.xmax + 1),
            y(box.ymin - 1, box.ymax + 1), z(box.zmin - 1, box.zmax + 1);
        std::uniform_int_distribution<std::int32_t> index(-1, 20);
        int inside = 0;
        // The point itself and as a point of lines along x, y and z.
        auto same = [&](float px, float py, float pz) {
            const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
            const double expected = interpolate_density(model.m, h, sections, px, py, pz);
            if (expected != 0.0) ++inside;
            return bits(sampler.at(px, py, pz)) == bits(expected) &&
                   bits(sampler.at(sampler.line_through<0>(0.0f, py, pz), px)) == bits(expected) &&
                   bits(sampler.at(sampler.line_through<1>(px, 0.0f, pz), py)) == bits(expected) &&
                   bits(sampler.at(sampler.line_through<2>(px, py, 0.0f), pz)) == bits(expected);
        };
        for (int n = 0; n < 20000; ++n) {
            const float px = x(random), py = y(random), pz = z(random);
            ASSERT_TRUE(same(px, py, pz)) << c.msect << ' ' << px << ' ' << py << ' ' << pz;
            // A grid point itself, where the cell changes.
            const auto f = grid_to_fractional(h, index(random), index(random), index(random));
            const auto p = apply_matrix(model.m.to_cartesian, f[0], f[1], f[2]);
            ASSERT_TRUE(same(p[0], p[1], p[2])) << c.msect << ' ' << p[0] << ' ' << p[1];
        }
        // Stretches of lines, longer than the sampler's batch, against the same running sums
        // taken point by point.
        std::uniform_int_distribution<std::size_t> length(0, 300);
        auto same_stretch = [&](const auto& l, float start, float step) {
            std::vector<double> values(length(random));
            const float end = sampler.along(l, start, step, values.size(), values.data());
            float t = start;
            for (const double v : values) {
                if (std::bit_cast<std::uint64_t>(v) !=
                    std::bit_cast<std::uint64_t>(sampler.at(l, t)))
                    return false;
                t = t + step;
            }
            return std::bit_cast<std::uint32_t>(end) == std::bit_cast<std::uint32_t>(t);
        };
        for (int n = 0; n < 400; ++n) {
            float px = x(random), py = y(random), pz = z(random);
            if (n % 2) { // through a grid point, where the cell changes
                const auto f = grid_to_fractional(h, index(random), index(random), index(random));
                const auto p = apply_matrix(model.m.to_cartesian, f[0], f[1], f[2]);
                px = p[0], py = p[1], pz = p[2];
                ASSERT_TRUE(same_stretch(sampler.line_through<0>(0.0f, py, pz), px, 0.01f));
                ASSERT_TRUE(same_stretch(sampler.line_through<1>(px, 0.0f, pz), py, 0.01f));
                ASSERT_TRUE(same_stretch(sampler.line_through<2>(px, py, 0.0f), pz, 0.01f));
            }
            ASSERT_TRUE(same_stretch(sampler.line_through<0>(0.0f, py, pz), box.xmin - 0.5f,
                                     box.xstep > 0 ? box.xstep : 0.07f));
            ASSERT_TRUE(same_stretch(sampler.line_through<1>(px, 0.0f, pz), box.ymin - 0.5f,
                                     box.ystep > 0 ? box.ystep : 0.07f));
            ASSERT_TRUE(same_stretch(sampler.line_through<2>(px, py, 0.0f), box.zmin - 0.5f,
                                     box.zstep > 0 ? box.zstep : 0.07f));
        }

        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(same(nan, box.ymin, box.zmin));
        EXPECT_TRUE(same(box.xmin, std::numeric_limits<float>::infinity(), box.zmin));
        if (c.nxyzi[1] != 0 && c.nxyzt[1] > 1) {
            EXPECT_GT(inside, 1000) << c.msect;
        } else {
            EXPECT_EQ(inside, 0);
        }
    }
}

// Stretches along x and y in which the other coordinates stay fixed, or all but fixed, where
// the sampler locates a direction once for many points: the fixed coordinate on a grid plane, on
// the first and last planes, a hair beyond them (inside the tolerance and not), the running sum
// passing through 0 and running backwards, and stretches that start before the map and end after
// it. Every value must have the bits of the point-by-point sampler.
TEST(Grid, SamplerStretchesKeepTheBitsWhereACoordinateStaysFixed) {
    struct stretch_case {
        std::int32_t msect;
        unit_cell cell;
        ints nxyzi, nxyzo, nxyzt;
    };
    const stretch_case cases[] = {
        {1, {7.1f, 8.3f, 9.7f, 78, 84, 69}, {12, 14, 16}, {0, 0, 0}, {13, 15, 17}},
        {2, {7.1f, 8.3f, 9.7f, 78, 84, 69}, {12, 14, 16}, {-3, 2, 5}, {9, 7, 6}},
        {3, {7.1f, 8.3f, 9.7f, 78, 84, 69}, {12, 14, 16}, {-6, -7, -8}, {13, 15, 17}},
        {3, {10, 20, 30, 90, 90, 90}, {5, 4, 10}, {1, 0, -2}, {6, 5, 11}},
        {1, {4, 5, 6, 90, 120, 90}, {8, 8, 3}, {0, 2, 0}, {9, 5, 4}},
    };
    std::mt19937 random(2718);
    std::uniform_real_distribution<float> density(-50.0f, 200.0f);
    for (const auto& c : cases) {
        const cell_geometry model = geometry_of(c.cell);
        const map_header h = grid(c.msect, c.nxyzi, c.nxyzo, c.nxyzt);
        auto sections = zero_sections(h);
        for (auto& s : sections)
            for (float& v : s.values) v = density(random);
        const density_sampler sampler(model.m, h, sections);
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        int inside = 0;
        auto same_stretch = [&](const auto& l, float start, float step, std::size_t count) {
            std::vector<double> values(count);
            const float end = sampler.along(l, start, step, count, values.data());
            float t = start;
            for (const double v : values) {
                if (bits(v) != bits(sampler.at(l, t))) return false;
                if (v != 0.0) ++inside;
                t = t + step;
            }
            return std::bit_cast<std::uint32_t>(end) == std::bit_cast<std::uint32_t>(t);
        };
        // The Cartesian points of grid points at and around the map's corners and faces, moved
        // by a few millionths and ten-thousandths of a step.
        const float nudges[] = {0.0f, 1e-6f, -1e-6f, 3e-5f, -3e-5f, 2e-4f, -2e-4f};
        for (const std::int32_t i : {0, 1, c.nxyzt[0] / 2, c.nxyzt[0] - 1, c.nxyzt[0]})
            for (const std::int32_t j : {0, c.nxyzt[1] - 1, c.nxyzt[1] / 2})
                for (const std::int32_t k : {0, c.nxyzt[2] - 1, c.nxyzt[2] / 3}) {
                    auto f = grid_to_fractional(h, i, j, k);
                    const float nudge = nudges[static_cast<std::size_t>(i + j + k) % 7];
                    for (float& fi : f) fi += nudge;
                    const auto p = apply_matrix(model.m.to_cartesian, f[0], f[1], f[2]);
                    for (const float step : {0.013f, 0.07f, -0.05f}) {
                        const float from = step > 0 ? -4.0f : 30.0f;
                        for (const std::size_t count : {300u, 129u, 7u, 1u}) {
                            ASSERT_TRUE(same_stretch(sampler.line_through<0>(0.0f, p[1], p[2]),
                                                     from, step, count))
                                << c.msect << ' ' << i << ' ' << j << ' ' << k;
                            ASSERT_TRUE(same_stretch(sampler.line_through<1>(p[0], 0.0f, p[2]),
                                                     from, step, count))
                                << c.msect << ' ' << i << ' ' << j << ' ' << k;
                            ASSERT_TRUE(same_stretch(sampler.line_through<2>(p[0], p[1], 0.0f),
                                                     from, step, count))
                                << c.msect << ' ' << i << ' ' << j << ' ' << k;
                            // Starting at the point itself, on its planes.
                            ASSERT_TRUE(same_stretch(sampler.line_through<0>(0.0f, p[1], p[2]),
                                                     p[0], step, count));
                            ASSERT_TRUE(same_stretch(sampler.line_through<1>(p[0], 0.0f, p[2]),
                                                     p[1], step, count));
                        }
                    }
                }
        EXPECT_GT(inside, 1000) << c.msect;
    }
}

} // namespace
} // namespace peld
