// The whole cell from part of it. Small hand-made maps whose values name their own grid point,
// so that every value of the cell says which map point it came from; expectations worked out by
// hand, and, over whole cells, a plain reference that follows the rule as written: for each cell
// point, the identity and then each operation in turn, the image in fractional coordinates, and
// the first map point that is the image plus a lattice translation.
#include "geometry/cell_expansion.hpp"

#include "catch_fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace peld {
namespace {

using ints = std::array<std::int32_t, 3>;

// The counts of a map's grid as a header gives them.
struct grid_layout {
    ints nxyzi, nxyzo, nxyzt;
    map_axes axes;
};

// The grid of a map with those counts whose sections are `sections`.
map_grid grid_of(const grid_layout& l, const std::vector<const float*>& sections) {
    map_grid g;
    g.axis = l.axes.of_direction;
    for (std::size_t d = 0; d < 3; ++d) {
        g.points[d] = std::max(l.nxyzt[d], 0);
        g.divisions[d] = l.nxyzi[d];
        g.origin[d] = l.nxyzo[d];
    }
    g.sections_given = sections.size();
    g.sections.assign(sections.begin(),
                      sections.begin() +
                          static_cast<std::ptrdiff_t>(
                              std::min(sections.size(), static_cast<std::size_t>(g.points[2]))));
    return g;
}

// A map whose value at across i, down j, section k is 10000 k + 100 j + i + 1 (never 0).
struct test_map {
    grid_layout grid;
    std::vector<std::vector<float>> sections;
    std::vector<const float*> pointers;

    test_map(std::int32_t msect, ints nxyzi, ints nxyzo, ints nxyzt)
        : grid{nxyzi, nxyzo, nxyzt, *axes_of_msect(msect)} {
        for (std::int32_t k = 0; k < nxyzt[2]; ++k) {
            std::vector<float> section;
            for (std::int32_t j = 0; j < nxyzt[1]; ++j)
                for (std::int32_t i = 0; i < nxyzt[0]; ++i) section.push_back(value(i, j, k));
            sections.push_back(section);
        }
        for (const auto& s : sections) pointers.push_back(s.data());
    }

    static float value(std::int32_t i, std::int32_t j, std::int32_t k) {
        return static_cast<float>(10000 * k + 100 * j + i + 1);
    }

    expanded_cell expand(const space_group_setting& group) const {
        return expand_cell(grid_of(grid, pointers), group);
    }
};

float at(const expanded_cell& cell, std::int32_t i, std::int32_t j, std::int32_t k) {
    return cell.values[static_cast<std::size_t>(i + cell.size[0] * (j + cell.size[1] * k))];
}

space_group_setting group(const char* symbol) {
    std::optional<space_group_setting> g = find_space_group(symbol);
    EXPECT_TRUE(g.has_value()) << symbol;
    return g ? *g : p1_setting();
}

// The rule in floating point, point by point.
std::pair<std::vector<float>, std::int64_t> reference(const test_map& map,
                                                      const space_group_setting& g) {
    const grid_layout& grid = map.grid;
    const auto axes = grid.axes.of_direction;
    std::vector<symmetry_op> ops = {symmetry_op{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}}};
    ops.insert(ops.end(), g.operations.begin(), g.operations.end());
    std::vector<float> values;
    std::int64_t outside = 0;
    ints p{};
    for (p[2] = 0; p[2] < grid.nxyzi[2]; ++p[2])
        for (p[1] = 0; p[1] < grid.nxyzi[1]; ++p[1])
            for (p[0] = 0; p[0] < grid.nxyzi[0]; ++p[0]) {
                std::array<double, 3> x{}; // fractional, along a, b, c
                for (std::size_t d = 0; d < 3; ++d)
                    x[axes[d]] = static_cast<double>(p[d]) / grid.nxyzi[d];
                std::optional<float> found;
                for (const symmetry_op& op : ops) {
                    ints stored{};
                    bool lands = true;
                    for (std::size_t d = 0; d < 3 && lands; ++d) {
                        const std::size_t r = axes[d];
                        double image = op.tran[r] / 24.0;
                        for (std::size_t c = 0; c < 3; ++c) image += op.rot[r][c] * x[c];
                        const double g_index = image * grid.nxyzi[d];
                        const double nearest = std::round(g_index);
                        if (std::abs(g_index - nearest) > 1e-4) return {{}, -1};
                        // The first grid index of the map that is this one plus whole periods.
                        auto index = static_cast<std::int64_t>(nearest) - grid.nxyzo[d];
                        index = ((index % grid.nxyzi[d]) + grid.nxyzi[d]) % grid.nxyzi[d];
                        if (index >= grid.nxyzt[d]) lands = false;
                        stored[d] = static_cast<std::int32_t>(index);
                    }
                    if (lands) {
                        found = test_map::value(stored[0], stored[1], stored[2]);
                        break;
                    }
                }
                values.push_back(found.value_or(0.0f));
                if (!found) ++outside;
            }
    return {values, outside};
}

TEST(CellExpansion, CentreOfSymmetryFillsTheMissingSections) {
    // P -1 on a 4 x 4 x 4 grid; the map holds sections 0 to 2.
    const test_map map(3, {4, 4, 4}, {0, 0, 0}, {4, 4, 3});
    const expanded_cell cell = map.expand(group("P -1"));
    EXPECT_EQ(cell.size, (ints{4, 4, 4}));
    EXPECT_EQ(cell.outside, 0);
    EXPECT_EQ(at(cell, 1, 2, 1), test_map::value(1, 2, 1)); // the map's own
    EXPECT_EQ(at(cell, 1, 2, 3), test_map::value(3, 2, 1)); // (-1, -2, -3) is (3, 2, 1)
    EXPECT_EQ(at(cell, 0, 0, 3), test_map::value(0, 0, 1));
}

TEST(CellExpansion, TheFirstOperationThatReachesTheMapWins) {
    // P 2 2 2, operations x,y,z; -x,-y,z; x,-y,-z; -x,y,-z. The map holds x = 0 and 1 only.
    const space_group_setting p222 = group("P 2 2 2");
    ASSERT_EQ(ccp4_triplet(p222.operations[1]), "-X,-Y,Z");
    ASSERT_EQ(ccp4_triplet(p222.operations[3]), "-X,Y,-Z");
    const test_map map(3, {4, 4, 4}, {0, 0, 0}, {2, 4, 4});
    const expanded_cell cell = map.expand(p222);
    // (3, 2, 1): -x,-y,z gives (1, 2, 1), held; -x,y,-z would give (1, 2, 3), held too.
    EXPECT_EQ(at(cell, 3, 2, 1), test_map::value(1, 2, 1));
    // (2, 1, 1): every image has x = 2, which the map lacks.
    EXPECT_EQ(at(cell, 2, 1, 1), 0.0f);
    EXPECT_EQ(cell.outside, 16); // the plane x = 2
}

TEST(CellExpansion, OfTheMapsRepeatedPointsTheFirstIsTaken) {
    // P 1 with the cell's far faces stored as well (nxyzt = nxyzi + 1), and the map starting one
    // point below the cell's origin along the sections.
    const test_map map(3, {2, 2, 2}, {0, 0, -1}, {3, 3, 3});
    const expanded_cell cell = map.expand(p1_setting());
    EXPECT_EQ(cell.outside, 0);
    // Grid point (0, 0, 0) is stored at (0, 0, 1) and at (2, 2, 1), (0, 2, 1), ...
    EXPECT_EQ(at(cell, 0, 0, 0), test_map::value(0, 0, 1));
    // Grid index 1 along the sections is stored at k = 0 (index -1) and k = 2.
    EXPECT_EQ(at(cell, 1, 1, 1), test_map::value(1, 1, 0));
}

// A header whose divisions make a period far beyond what the map's points can fill is refused
// before the period is allocated: 8 points of P 1 fill at most 8 of 2^26.
TEST(CellExpansion, PeriodTheMapCannotFillIsRefused) {
    const test_map map(3, {1024, 1024, 64}, {0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(test::catch_fatal([&] { map.expand(p1_setting()); }).text,
              "Error: cell grid is too large.\n");
    // 64 times what the points can reach is still written: 8 points, 512 in the period.
    const test_map sparse(3, {8, 8, 8}, {0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(sparse.expand(p1_setting()).outside, 512 - 8);
}

// A map without a section holds no point, whatever its header says of its rows: the period
// is all zeros, and no memory is taken for the rows' claimed points (here 1.6e9 and 8.4e8, each
// of which, held per point, would be gigabytes). The period of 64 points is within 64 times
// the one point a map of none is allowed.
TEST(CellExpansion, AMapWithoutSectionsHoldsNoPointWhateverItsRowsClaim) {
    const ints claims[] = {{1623195649, 4, 0}, {-553648126, 842211357, 0}, {4, 2147483647, 0}};
    for (const ints& nxyzt : claims) {
        const test_map map(3, {4, 4, 4}, {0, 0, 0}, nxyzt);
        const expanded_cell cell = map.expand(group("P -1"));
        EXPECT_EQ(cell.outside, 64);
        EXPECT_EQ(cell.values, std::vector<float>(64, 0.0f));
    }
    // Sections given but no row in them: no point either.
    std::vector<float> none;
    const std::vector<const float*> sections = {none.data(), none.data()};
    const expanded_cell cell = expand_cell(
        grid_of(grid_layout{{4, 4, 2}, {0, 0, 0}, {1000000000, 0, 2}, *axes_of_msect(3)}, sections),
        p1_setting());
    EXPECT_EQ(cell.outside, 32);
}

TEST(CellExpansion, PointsNoImageReachesAreZeroAndCounted) {
    const test_map map(3, {4, 3, 2}, {1, 0, 0}, {2, 1, 1});
    const expanded_cell cell = map.expand(p1_setting());
    EXPECT_EQ(cell.outside, 24 - 2);
    EXPECT_EQ(at(cell, 1, 0, 0), test_map::value(0, 0, 0));
    EXPECT_EQ(at(cell, 2, 0, 0), test_map::value(1, 0, 0));
    EXPECT_EQ(at(cell, 0, 0, 0), 0.0f);
    EXPECT_EQ(cell_points_outside(cell.outside, 24),
              "22 of 24 points of the cell are outside the map; they are 0.\n");

    const test_map empty(3, {2, 2, 2}, {0, 0, 0}, {2, 2, 0});
    EXPECT_EQ(empty.expand(group("P m m m")).outside, 8);
}

TEST(CellExpansion, WholeCellsAgreeWithThePlainRule) {
    struct whole_case {
        const char* symbol;
        std::int32_t msect;
        ints nxyzi, nxyzo, nxyzt;
    };
    const whole_case cases[] = {
        // directions b, c, a: divisions along b 6, c 4, a 4; about the asymmetric unit.
        {"P 21/c", 1, {6, 4, 4}, {0, 0, 0}, {4, 3, 3}},
        {"P n m a", 2, {4, 8, 6}, {0, 0, 0}, {3, 5, 3}},
        {"P 63/m", 3, {6, 6, 4}, {0, 0, 0}, {4, 4, 2}},
        {"I a 3 d", 3, {8, 8, 8}, {0, 0, 0}, {5, 3, 3}},
        {"R -3 c", 3, {6, 6, 12}, {-1, 0, 2}, {5, 4, 4}},
        {"F d 3 m", 1, {8, 8, 8}, {0, 0, 0}, {3, 3, 3}},
        {"I b 3", 2, {4, 4, 4}, {0, 1, 0}, {3, 2, 2}},
    };
    for (const whole_case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const test_map map(c.msect, c.nxyzi, c.nxyzo, c.nxyzt);
        const space_group_setting g = group(c.symbol);
        const auto [values, outside] = reference(map, g);
        ASSERT_GE(outside, 0) << "the grid does not fit";
        const expanded_cell cell = map.expand(g);
        EXPECT_EQ(cell.size, c.nxyzi);
        EXPECT_EQ(cell.values, values);
        EXPECT_EQ(cell.outside, outside);
    }
}

TEST(CellExpansion, AGridTheOperationsDoNotMapOntoItselfIsRefused) {
    struct misfit_case {
        const char* symbol;
        std::int32_t msect;
        ints nxyzi;
        const char* message;
    };
    const misfit_case cases[] = {
        // directions b, c, a: 21 along b needs an even number of divisions along b.
        {"P 21/c", 1, {5, 4, 4}, "Grid 4 x 5 x 4 does not fit space group P 21/c.\n"},
        // and the c glide along c
        {"P 21/c", 3, {4, 4, 3}, "Grid 4 x 4 x 3 does not fit space group P 21/c.\n"},
        // the threefold axis needs as many divisions along a as along b
        {"P 63/m", 2, {4, 6, 8}, "Grid 6 x 8 x 4 does not fit space group P 63/m.\n"},
        // the rhombohedral centring needs thirds along c
        {"R 3", 3, {6, 6, 8}, "Grid 6 x 6 x 8 does not fit space group R 3.\n"},
        {"I a 3 d", 3, {8, 8, 4}, "Grid 8 x 8 x 4 does not fit space group I a 3 d.\n"},
        {"P 1", 3, {0, 2, 2}, "Grid 0 x 2 x 2 does not fit space group P 1.\n"},
        {"P 1", 2, {2, -3, 2}, "Grid -3 x 2 x 2 does not fit space group P 1.\n"},
    };
    for (const misfit_case& c : cases) {
        SCOPED_TRACE(c.message);
        const test_map map(c.msect, c.nxyzi, {0, 0, 0}, {1, 1, 1});
        const fatal_error fault = test::catch_fatal([&] { map.expand(group(c.symbol)); });
        EXPECT_EQ(fault.stream, message_stream::standard_error);
        EXPECT_EQ(fault.text, c.message);
    }
}

TEST(CellExpansion, ACellOfMoreThanTwoToThe31PointsIsRefused) {
    const test_map map(3, {2048, 1024, 1024}, {0, 0, 0}, {1, 1, 1});
    const fatal_error fault = test::catch_fatal([&] { map.expand(p1_setting()); });
    EXPECT_EQ(fault.stream, message_stream::standard_error);
    EXPECT_EQ(fault.text, "Error: cell grid is too large.\n");
}

TEST(CellExpansion, TheMapReadersTypes) {
    map_header header;
    header.msect = 3;
    header.nxyzi = {3, 2, 1};
    header.nxyzo = {0, 0, 0};
    header.nxyzt = {2, 2, 1};
    header.nrho = 5; // a section may hold more values than it uses
    std::vector<map_section> sections(1);
    sections[0].values = {5.0f, 7.0f, -1.0f, 2.0f, 99.0f};
    // x = 2/3 is -1/3 + 1: the centre of symmetry takes it to x = 1/3, y to -y, that is y.
    const expanded_cell cell = expand_cell(header, sections, group("P -1"));
    EXPECT_EQ(cell.values, (std::vector<float>{5.0f, 7.0f, 7.0f, -1.0f, 2.0f, 2.0f}));
    EXPECT_EQ(cell.outside, 0);
}

} // namespace
} // namespace peld
