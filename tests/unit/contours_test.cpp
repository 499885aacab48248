// Contour lines by marching squares. The fixtures are functions whose level lines are known in
// closed form (a Gaussian's circles, a plane's straight lines) and cells small enough to work out
// every crossing by hand.
#include "geometry/contours.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

namespace peld {
namespace {

struct grid_values {
    std::size_t across, down;
    std::vector<float> values;
    section_values view() const { return {values, across, down}; }
};

grid_values sample(std::size_t across, std::size_t down,
                   const std::function<double(double, double)>& f) {
    grid_values g{across, down, std::vector<float>(across * down)};
    for (std::size_t j = 0; j < down; ++j)
        for (std::size_t i = 0; i < across; ++i)
            g.values[i + j * across] =
                static_cast<float>(f(static_cast<double>(i), static_cast<double>(j)));
    return g;
}

// Twice the signed area (shoelace), and the centroid of the area, of a closed line.
struct area_and_centroid {
    double area;
    grid_point centroid;
};

area_and_centroid polygon(const contour_line& line) {
    double twice = 0, ci = 0, cj = 0;
    const auto& p = line.points;
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
        const double cross = p[k].i * p[k + 1].j - p[k + 1].i * p[k].j;
        twice += cross;
        ci += (p[k].i + p[k + 1].i) * cross;
        cj += (p[k].j + p[k + 1].j) * cross;
    }
    return {twice / 2, {ci / (3 * twice), cj / (3 * twice)}};
}

bool all_finite(const std::vector<contour_line>& lines) {
    for (const auto& line : lines)
        for (const auto& p : line.points)
            if (!std::isfinite(p.i) || !std::isfinite(p.j)) return false;
    return true;
}

constexpr double HEIGHT = 10, WIDTH = 3.5, CI = 19.3, CJ = 17.6;

double gaussian(double i, double j) {
    const double r2 = (i - CI) * (i - CI) + (j - CJ) * (j - CJ);
    return HEIGHT * std::exp(-r2 / (2 * WIDTH * WIDTH));
}

TEST(Contours, GaussianGivesOneClosedLineAroundItsCentrePerLevel) {
    // The highest grid value is at (19, 18), 0.5 steps from the centre: 10 exp(-0.25 / 24.5).
    for (const double sign : {1.0, -1.0}) {
        const grid_values g =
            sample(41, 37, [&](double i, double j) { return sign * gaussian(i, j); });
        for (const double height : {0.5, 1.0, 2.5, 5.0, 7.5, 9.0, 9.8}) {
            const double level = sign * height;
            const auto lines = contour_lines(g.view(), level);
            ASSERT_EQ(lines.size(), 1u) << level;
            const contour_line& line = lines[0];
            EXPECT_TRUE(line.closed);
            ASSERT_GE(line.points.size(), 4u);
            EXPECT_EQ(line.points.front().i, line.points.back().i);
            EXPECT_EQ(line.points.front().j, line.points.back().j);
            EXPECT_TRUE(all_finite(lines));

            // Higher values on the left: counter-clockwise round the maximum, clockwise round
            // the minimum.
            const area_and_centroid a = polygon(line);
            EXPECT_GT(sign * a.area, 0.0) << level;
            EXPECT_LT(std::fabs(a.centroid.i - CI), 0.5) << level;
            EXPECT_LT(std::fabs(a.centroid.j - CJ), 0.5) << level;

            // Every point lies near the circle where the Gaussian has the level's height; linear
            // interpolation along a grid edge errs by a fraction of a step on so smooth a bump.
            const double radius = WIDTH * std::sqrt(2 * std::log(HEIGHT / height));
            for (const grid_point& p : line.points)
                EXPECT_NEAR(std::hypot(p.i - CI, p.j - CJ), radius, 0.25) << level;
        }
        // Above the highest grid value (though below the bump's true top) there is nothing.
        EXPECT_TRUE(contour_lines(g.view(), sign * 9.95).empty());
    }
}

TEST(Contours, PlaneGivesOneStraightOpenLineFromBorderToBorder) {
    // f = a i + b j on a 9 x 7 grid (i up to 8, j up to 6). The ends are where the line
    // a i + b j = level meets the border, in the order that puts higher values on the left.
    struct plane_case {
        float a, b;
        double level;
        grid_point start, end;
    };
    const plane_case cases[] = {
        {1, 0, 3.5, {3.5, 6}, {3.5, 0}},   {0, 1, 2.25, {0, 2.25}, {8, 2.25}},
        {1, 2, 5, {0, 2.5}, {5, 0}},       // the line runs through grid points (3, 1), (1, 2)
        {0.3f, 0.7f, 2.1, {0, 3}, {7, 0}}, // values rounded to float
        {-1, -1, -10, {8, 2}, {4, 6}},
    };
    for (const plane_case& c : cases) {
        const grid_values g = sample(9, 7, [&](double i, double j) {
            return c.a * static_cast<float>(i) + c.b * static_cast<float>(j);
        });
        const auto lines = contour_lines(g.view(), c.level);
        ASSERT_EQ(lines.size(), 1u) << c.a << " " << c.b;
        EXPECT_FALSE(lines[0].closed);
        ASSERT_EQ(lines[0].points.size(), 2u) << c.a << " " << c.b;
        EXPECT_NEAR(lines[0].points[0].i, c.start.i, 1e-5);
        EXPECT_NEAR(lines[0].points[0].j, c.start.j, 1e-5);
        EXPECT_NEAR(lines[0].points[1].i, c.end.i, 1e-5);
        EXPECT_NEAR(lines[0].points[1].j, c.end.j, 1e-5);
    }
    // A level that the plane reaches only at one corner leaves a single point: no line.
    const grid_values g = sample(9, 7, [](double i, double j) { return i + j; });
    EXPECT_TRUE(contour_lines(g.view(), 14).empty());
    EXPECT_TRUE(contour_lines(g.view(), 0).empty());
}

struct expected_line {
    std::vector<grid_point> points;
    bool closed;
};

void expect_lines(const std::vector<contour_line>& got, const std::vector<expected_line>& want,
                  double level) {
    ASSERT_EQ(got.size(), want.size()) << level;
    for (std::size_t n = 0; n < want.size(); ++n) {
        EXPECT_EQ(got[n].closed, want[n].closed) << level << " line " << n;
        ASSERT_EQ(got[n].points.size(), want[n].points.size()) << level << " line " << n;
        for (std::size_t k = 0; k < want[n].points.size(); ++k) {
            EXPECT_NEAR(got[n].points[k].i, want[n].points[k].i, 1e-12) << level << " " << n;
            EXPECT_NEAR(got[n].points[k].j, want[n].points[k].j, 1e-12) << level << " " << n;
        }
    }
}

TEST(Contours, SaddleCellIsResolvedByTheMeanOfItsCorners) {
    // One cell, 1 at (0, 0) and (1, 1), 0 at the other corners; the mean is 0.5.
    const grid_values cell{2, 2, {1, 0, 0, 1}};
    // At 0.4 the middle is inside: the lines cut off the two outside corners (1, 0) and (0, 1).
    expect_lines(contour_lines(cell.view(), 0.4),
                 {{{{0.6, 0}, {1, 0.4}}, false}, {{{0.4, 1}, {0, 0.6}}, false}}, 0.4);
    // At 0.6, and at 0.5 itself, the middle is outside: they cut off the inside corners.
    expect_lines(contour_lines(cell.view(), 0.6),
                 {{{{0.4, 0}, {0, 0.4}}, false}, {{{0.6, 1}, {1, 0.6}}, false}}, 0.6);
    expect_lines(contour_lines(cell.view(), 0.5),
                 {{{{0.5, 0}, {0, 0.5}}, false}, {{{0.5, 1}, {1, 0.5}}, false}}, 0.5);

    // Four saddle cells round a low middle point, 1 on the middles of the sides: the same rule in
    // every cell gives four corner cuts and a closed diamond round the middle at 0.4 (clockwise
    // round a minimum), and four V-shaped lines round the high points at 0.5.
    const grid_values ring{3, 3, {0, 1, 0, 1, 0, 1, 0, 1, 0}};
    // Open lines come in the order of the grid edge they start from (the edges along i row by row,
    // then those along j), then the closed ones.
    expect_lines(contour_lines(ring.view(), 0.4),
                 {{{{1.6, 0}, {2, 0.4}}, false},
                  {{{0.4, 2}, {0, 1.6}}, false},
                  {{{0, 0.4}, {0.4, 0}}, false},
                  {{{2, 1.6}, {1.6, 2}}, false},
                  {{{0.6, 1}, {1, 1.4}, {1.4, 1}, {1, 0.6}, {0.6, 1}}, true}},
                 0.4);
    expect_lines(contour_lines(ring.view(), 0.5),
                 {{{{1.5, 0}, {1, 0.5}, {0.5, 0}}, false},
                  {{{0.5, 2}, {1, 1.5}, {1.5, 2}}, false},
                  {{{0, 0.5}, {0.5, 1}, {0, 1.5}}, false},
                  {{{2, 1.5}, {1.5, 1}, {2, 0.5}}, false}},
                 0.5);
}

TEST(Contours, LevelsOutsideTheValuesAndSectionsWithoutCellsGiveNothing) {
    const grid_values g =
        sample(12, 9, [](double i, double j) { return std::sin(i) * std::cos(j); });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double level : {1.5, 1e30, -1.5, nan, inf, -inf})
        EXPECT_TRUE(contour_lines(g.view(), level).empty()) << level;
    const grid_values flat{4, 3, std::vector<float>(12, 2.0f)};
    for (const double level : {1.0, 2.0, 3.0})
        EXPECT_TRUE(contour_lines(flat.view(), level).empty());
    const grid_values row{5, 1, {0, 1, 2, 3, 4}};
    EXPECT_TRUE(contour_lines(row.view(), 1.5).empty());
    EXPECT_TRUE(contour_lines({{}, 0, 0}, 0.0).empty());

    const std::vector<float> short_values(11);
    EXPECT_THROW(contour_lines({short_values, 4, 3}, 0.0), std::invalid_argument);
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_THROW(contour_lines({short_values, huge, 4}, 0.0), std::invalid_argument);
}

// What any contouring of a section must hold, checked against the crossings worked out here
// independently, edge by edge.
void check_against_edges(const grid_values& g, double level) {
    std::vector<std::pair<double, double>> expected;
    auto add = [&](std::size_t a, std::size_t b, double i, double j, bool along_i) {
        const float va = g.values[a], vb = g.values[b];
        if ((va > level) == (vb > level)) return;
        double t = (level - va) / (static_cast<double>(vb) - va);
        if (!(t >= 0 && t <= 1)) t = 0.5;
        expected.emplace_back(along_i ? i + t : i, along_i ? j : j + t);
    };
    for (std::size_t j = 0; j < g.down; ++j)
        for (std::size_t i = 0; i < g.across; ++i) {
            const std::size_t at = i + j * g.across;
            if (i + 1 < g.across) add(at, at + 1, double(i), double(j), true);
            if (j + 1 < g.down) add(at, at + g.across, double(i), double(j), false);
        }

    const auto lines = contour_lines(g.view(), level, -1); // every point kept
    std::vector<std::pair<double, double>> got;
    const double last_i = double(g.across - 1), last_j = double(g.down - 1);
    auto on_border = [&](const grid_point& p) {
        return p.i == 0 || p.j == 0 || p.i == last_i || p.j == last_j;
    };
    for (const contour_line& line : lines) {
        ASSERT_GE(line.points.size(), 2u);
        if (line.closed) {
            EXPECT_EQ(line.points.front().i, line.points.back().i);
            EXPECT_EQ(line.points.front().j, line.points.back().j);
        } else {
            // No stray ends: an open line starts and ends on the border.
            EXPECT_TRUE(on_border(line.points.front())) << level;
            EXPECT_TRUE(on_border(line.points.back())) << level;
        }
        const std::size_t count = line.points.size() - (line.closed ? 1 : 0);
        for (std::size_t k = 0; k < count; ++k) {
            const grid_point& p = line.points[k];
            ASSERT_TRUE(std::isfinite(p.i) && std::isfinite(p.j));
            EXPECT_TRUE(p.i == std::floor(p.i) || p.j == std::floor(p.j)) << "not on a grid edge";
            EXPECT_TRUE(p.i >= 0 && p.i <= last_i && p.j >= 0 && p.j <= last_j);
            got.emplace_back(p.i, p.j);
        }
    }
    // Every crossed edge gives one point of one line, and nothing else does.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << level;

    // Simplified, the same lines keep their ends and their kind.
    const auto simplified = contour_lines(g.view(), level);
    ASSERT_EQ(simplified.size(), lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        EXPECT_EQ(simplified[n].closed, lines[n].closed);
        if (lines[n].closed) continue;
        for (const bool front : {true, false}) {
            const grid_point& a =
                front ? simplified[n].points.front() : simplified[n].points.back();
            const grid_point& b = front ? lines[n].points.front() : lines[n].points.back();
            EXPECT_EQ(a.i, b.i);
            EXPECT_EQ(a.j, b.j);
        }
    }
}

TEST(Contours, RandomSectionsHaveNoStrayEnds) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    grid_values g{23, 19, std::vector<float>(23 * 19)};
    for (float& v : g.values) v = value(random);
    for (const double level : {-0.7, -0.25, 0.013, 0.4, 0.9}) check_against_edges(g, level);

    // Values that are not numbers or are infinite are outside every level; the lines round them
    // still close or reach the border, and no point is infinite or NaN.
    g.values[5] = std::numeric_limits<float>::quiet_NaN();
    g.values[23 * 7 + 11] = std::numeric_limits<float>::quiet_NaN();
    g.values[23 * 3 + 4] = std::numeric_limits<float>::infinity();
    g.values[23 * 12 + 20] = -std::numeric_limits<float>::infinity();
    g.values[23 * 18 + 22] = std::numeric_limits<float>::max();
    for (const double level : {-0.5, 0.0, 0.5}) check_against_edges(g, level);
    EXPECT_TRUE(all_finite(contour_lines(g.view(), -std::numeric_limits<double>::infinity())));
}

TEST(Contours, DropCollinearPointsKeepsCornersAndEnds) {
    struct simplify_case {
        const char* what;
        std::vector<grid_point> points;
        bool closed;
        std::vector<grid_point> expected;
    };
    const simplify_case cases[] = {
        {"straight run", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, false, {{0, 0}, {4, 4}}},
        {"corner", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, false, {{0, 0}, {2, 0}, {2, 2}}},
        {"off by less than the tolerance", {{0, 0}, {1, 0.0009}, {2, 0}}, false, {{0, 0}, {2, 0}}},
        {"off by more", {{0, 0}, {1, 0.0011}, {2, 0}}, false, {{0, 0}, {1, 0.0011}, {2, 0}}},
        {"there and back", {{0, 0}, {2, 0}, {0, 0}}, false, {{0, 0}, {2, 0}, {0, 0}}},
        {"overshoot", {{0, 0}, {3, 0}, {2, 0}}, false, {{0, 0}, {3, 0}, {2, 0}}},
        {"two points", {{0, 0}, {1, 1}}, false, {{0, 0}, {1, 1}}},
        // A square starting half way along a side starts again at a corner.
        {"closed square",
         {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}},
         true,
         {{2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}}},
        {"closed triangle",
         {{0, 0}, {2, 0}, {0, 2}, {0, 0}},
         true,
         {{0, 0}, {2, 0}, {0, 2}, {0, 0}}},
    };
    for (const simplify_case& c : cases) {
        contour_line line{c.points, c.closed};
        drop_collinear_points(line);
        ASSERT_EQ(line.points.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(line.points[k].i, c.expected[k].i) << c.what << " " << k;
            EXPECT_EQ(line.points[k].j, c.expected[k].j) << c.what << " " << k;
        }
    }

    // A gentle arc: each step turns by less than the tolerance, but the points dropped never
    // drift from the segments that replace them.
    contour_line arc;
    for (int k = 0; k <= 400; ++k) {
        const double angle = k * 1e-4;
        arc.points.push_back({100 * std::sin(angle), 100 * (1 - std::cos(angle))});
    }
    const std::vector<grid_point> original = arc.points;
    drop_collinear_points(arc);
    EXPECT_GT(arc.points.size(), 2u);
    EXPECT_LT(arc.points.size(), original.size());
    std::size_t segment = 0;
    for (const grid_point& p : original) {
        while (segment + 2 < arc.points.size() && p.i > arc.points[segment + 1].i) ++segment;
        const grid_point& a = arc.points[segment];
        const grid_point& b = arc.points[segment + 1];
        const double di = b.i - a.i, dj = b.j - a.j;
        const double off = std::fabs((p.i - a.i) * dj - (p.j - a.j) * di) / std::hypot(di, dj);
        EXPECT_LE(off, COLLINEAR_TOLERANCE);
    }

    // A negative tolerance keeps every point.
    contour_line straight{{{0, 0}, {1, 0}, {2, 0}}, false};
    drop_collinear_points(straight, -1);
    EXPECT_EQ(straight.points.size(), 3u);
}

TEST(Contours, LevelsSpacedAboutTheMean) {
    // Values from nearly 0 up to 9.898 (the highest grid value of the Gaussian).
    const grid_values g = sample(41, 37, gaussian);
    auto multiples = [](const std::vector<contour_level>& levels) {
        std::vector<int> k;
        for (const auto& l : levels) k.push_back(l.multiple);
        return k;
    };
    struct levels_case {
        double mean, spacing;
        int limit;
        std::vector<int> expected;
    };
    const levels_case cases[] = {
        {2, 3, MAX_LEVELS_EACH_SIDE, {1, 2}},         // 5 and 8; 11 is above the top
        {5, 2, MAX_LEVELS_EACH_SIDE, {-2, -1, 1, 2}}, // 1, 3, 7 and 9
        {5, 2, 1, {-1, 1}},                           // the nearest to the mean
        {20, 4, MAX_LEVELS_EACH_SIDE, {-4, -3}},      // 4 and 8; 0 is below every value
        {2, 0, MAX_LEVELS_EACH_SIDE, {}},
        {2, -1, MAX_LEVELS_EACH_SIDE, {}},
        {2, std::numeric_limits<double>::quiet_NaN(), MAX_LEVELS_EACH_SIDE, {}},
        {2, std::numeric_limits<double>::infinity(), MAX_LEVELS_EACH_SIDE, {}},
        {2, 1e-300, 3, {-3, -2, -1, 1, 2, 3}}, // a spacing too fine to count
        {1e300, 1, 2, {}},                     // every level far above the values
    };
    for (const levels_case& c : cases) {
        const auto levels = contour_levels(g.view(), c.mean, c.spacing, c.limit);
        EXPECT_EQ(multiples(levels), c.expected) << c.mean << " " << c.spacing;
        for (const auto& l : levels) {
            EXPECT_EQ(l.level, c.mean + l.multiple * c.spacing);
            EXPECT_FALSE(l.lines.empty());
        }
    }
}

// A section that ramps from `low` on its left to `high` on its right: every level between them has
// its one straight line. With at most `most` a side, the multiples of the mean +- k spacing
// are those of `every` on each side, the smallest that leaves `most` or fewer.
TEST(Contours, LevelsAtMostSoManyEachSideAreEveryKth) {
    struct thinning_case {
        double low, high, spacing;
        int most;
        int every_above, every_below;
        std::vector<int> expected;
    };
    const thinning_case cases[] = {
        // 40 above (k = 3 leaves 13), 30 below (k = 2 leaves 15).
        {-30.5, 40.5, 1, 12, 4, 3, {-30, -27, -24, -21, -18, -15, -12, -9, -6, -3,
                                    4,   8,   12,  16,  20,  24,  28,  32, 36, 40}},
        // Above only, from 6 (5.5 is the lowest value) to 40: 6, 9, ... 39.
        {5.5, 40.5, 1, 12, 3, 1, {6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39}},
        // 12 a side are all drawn, 13 a side keep every second.
        {-12.5, 12.5, 1, 12, 1, 1, {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1,
                                    1,   2,   3,   4,  5,  6,  7,  8,  9,  10, 11, 12}},
        {-13.5, 13.5, 1, 12, 2, 2, {-12, -10, -8, -6, -4, -2, 2, 4, 6, 8, 10, 12}},
        // Below only, in steps of 2.5: -2.5 (k = -1) down to -75 (k = -30).
        {-76, -0.5, 2.5, 5, 1, 6, {-30, -24, -18, -12, -6}},
        {-30.5, 40.5, 0, 12, 1, 1, {}},
    };
    for (const thinning_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
        const std::vector<float> values = {static_cast<float>(c.low), static_cast<float>(c.high),
                                           static_cast<float>(c.low), static_cast<float>(c.high)};
        const thinned_levels t = contour_levels_at_most({values, 2, 2}, 0, c.spacing, c.most);
        EXPECT_EQ(t.every_above, c.every_above);
        EXPECT_EQ(t.every_below, c.every_below);
        std::vector<int> multiples;
        for (const contour_level& l : t.levels) {
            multiples.push_back(l.multiple);
            EXPECT_EQ(l.level, l.multiple * c.spacing);
            ASSERT_EQ(l.lines.size(), 1u);
            // At the ramp's interpolation of the level between its two columns.
            const double at = (l.level - c.low) / (c.high - c.low);
            for (const grid_point& p : l.lines[0].points) EXPECT_NEAR(p.i, at, 1e-6);
        }
        EXPECT_EQ(multiples, c.expected);
    }
}

} // namespace
} // namespace peld
