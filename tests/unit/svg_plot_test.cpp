// The SVG drawings of a section and of the histogram. Positions are checked by what they must
// show (lengths in proportion, the cell's angle between the axes, bars in proportion to their
// counts), worked out from the steps and values of small fixtures; the markup is read back by Tidy
// and by an XML parser.
#include "writers/report/svg_plot.hpp"

#include "markup_check.hpp"
#include "svg_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace peld {
namespace {

using namespace test;

// A square grid of 3 x 3 points one Angstrom apart: at the default size of 480 pixels for the
// longer side, 240 pixels a step, and the grid's corner (0, 0) at the margin of 28 pixels.
section_plot square_plot() {
    section_plot plot;
    plot.across = plot.down = 3;
    plot.steps = section_plane_steps(1, 1, 90);
    plot.sigma = 0.5;
    return plot;
}

TEST(SvgPlot, ContoursAreOnePathALevelSolidAboveDashedBelowTheMeanOmitted) {
    const std::vector<contour_level> levels = {
        {-1, -0.5, {{{{0.5, 0}, {0.5, 2}}, false}}},
        {0, 0.0, {{{{0, 0}, {2, 2}}, false}}},
        {1, 0.5, {{{{0, 0}, {1, 1}}, false}, {{{0, 0}, {2, 0}, {0, 2}, {0, 0}}, true}}},
    };
    section_plot plot = square_plot();
    plot.contours = levels;
    struct decimals_case {
        int decimals;
        std::string below, above;
    };
    const decimals_case cases[] = {
        {1, "M148.0,28.0 148.0,508.0", "M28.0,28.0 268.0,268.0 M28.0,28.0 508.0,28.0 28.0,508.0Z"},
        {0, "M148,28 148,508", "M28,28 268,268 M28,28 508,28 28,508Z"},
        {2, "M148.00,28.00 148.00,508.00",
         "M28.00,28.00 268.00,268.00 M28.00,28.00 508.00,28.00 28.00,508.00Z"},
    };
    for (const decimals_case& c : cases) {
        std::string svg;
        append_section_svg(svg, plot, {480, c.decimals});
        const auto paths = contour_paths(svg);
        ASSERT_EQ(paths.size(), 2u) << svg;
        EXPECT_EQ(paths[0].at("stroke"), NEGATIVE_CONTOUR_COLOUR);
        EXPECT_EQ(paths[0].at("stroke-dasharray"), "4 3");
        EXPECT_EQ(paths[0].at("d"), c.below);
        EXPECT_EQ(paths[1].at("stroke"), POSITIVE_CONTOUR_COLOUR);
        EXPECT_FALSE(paths[1].has("stroke-dasharray"));
        EXPECT_EQ(paths[1].at("d"), c.above);
    }
}

// Relative path data read back gives the very points of the absolute data, rounded alike: no
// error adds up along a line, and the pen after a closed line starts the next from the closed
// line's first point.
TEST(SvgPlot, RelativeContoursAddUpToTheAbsolutePoints) {
    // Lines of many points at no round positions in an oblique plane, open and closed.
    std::vector<contour_level> levels = {{-1, -0.4, {}}, {2, 0.9, {}}};
    for (int n = 0; n < 3; ++n) {
        contour_line closed, open;
        for (int k = 0; k < 40; ++k) {
            const double t = k * 0.157 + n;
            closed.points.push_back({5 + 3.3 * std::cos(t) + 0.7 * n, 6 + 2.9 * std::sin(t)});
            open.points.push_back({0.37 * k, 0.113 * k * k / 4 + n});
        }
        closed.points.push_back(closed.points.front());
        closed.closed = true;
        levels[0].lines.push_back(open);
        levels[0].lines.push_back(closed);
        levels[1].lines.push_back(closed);
    }
    section_plot plot;
    plot.across = 15;
    plot.down = 12;
    plot.steps = section_plane_steps(0.37, 0.29, 103);
    plot.contours = levels;
    for (const int decimals : {0, 1, 3}) {
        SCOPED_TRACE(decimals);
        std::string absolute, relative;
        append_section_svg(absolute, plot, {480, decimals, false});
        append_section_svg(relative, plot, {480, decimals, true});
        const auto a = contour_paths(absolute), r = contour_paths(relative);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(r.size(), 2u);
        for (std::size_t level = 0; level < 2; ++level) {
            EXPECT_EQ(r[level].at("stroke"), a[level].at("stroke"));
            EXPECT_EQ(r[level].at("stroke-dasharray"), a[level].at("stroke-dasharray"));
            const std::string& d = r[level].at("d");
            EXPECT_EQ(std::count(d.begin(), d.end(), 'z'), 3) << d;
            EXPECT_EQ(d.find_first_of("MLZ"), std::string::npos) << d;
            const auto expected = subpaths(a[level].at("d"));
            const auto got = relative_subpaths(d);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t n = 0; n < got.size(); ++n) {
                ASSERT_EQ(got[n].size(), expected[n].size());
                for (std::size_t k = 0; k < got[n].size(); ++k) {
                    EXPECT_NEAR(got[n][k].x, expected[n][k].x, 1e-9);
                    EXPECT_NEAR(got[n][k].y, expected[n][k].y, 1e-9);
                }
            }
            EXPECT_LT(d.size(), a[level].at("d").size());
        }
    }
}

TEST(SvgPlot, SectionIsDrawnInTheTrueGeometryOfItsPlane) {
    // 10 steps of 0.4 A across and 8 of 0.3 A down: sides of 4 and 2.4 A at the cell's angle.
    for (const double angle : {60.0, 90.0, 105.0, 120.0, 150.0}) {
        const std::vector<plot_atom> atoms = {{"O", {0, 0}}, {"A", {10, 0}}, {"D", {0, 8}}};
        const std::vector<contour_level> levels = {{1, 1.0, {{{{10, 8}, {10, 0}}, false}}}};
        section_plot plot;
        plot.across = 11;
        plot.down = 9;
        plot.steps = section_plane_steps(0.4, 0.3, angle);
        plot.atoms = atoms;
        plot.contours = levels;
        std::string svg;
        append_section_svg(svg, plot, {480, 3});

        const auto dots = circles(svg);
        ASSERT_EQ(dots.size(), 3u);
        const xy across{dots[1].x - dots[0].x, dots[1].y - dots[0].y};
        const xy down{dots[2].x - dots[0].x, dots[2].y - dots[0].y};
        const double across_length = std::hypot(across.x, across.y);
        const double down_length = std::hypot(down.x, down.y);
        EXPECT_NEAR(across_length / down_length, 4 / 2.4, 1e-4) << angle;
        const double between =
            std::acos((across.x * down.x + across.y * down.y) / (across_length * down_length));
        EXPECT_NEAR(between * 180 / std::numbers::pi, angle, 0.01);
        // Across runs to the right, down down the page.
        EXPECT_NEAR(across.y, 0, 1e-3);
        EXPECT_GT(across.x, 0);
        EXPECT_GT(down.y, 0);

        // The contours are placed by the same geometry as the atoms.
        const auto contours = contour_paths(svg);
        ASSERT_EQ(contours.size(), 1u);
        const auto line = subpaths(contours[0].at("d"));
        ASSERT_EQ(line.size(), 1u);
        ASSERT_EQ(line[0].size(), 2u);
        EXPECT_NEAR(line[0][1].x, dots[1].x, 1e-3);
        EXPECT_NEAR(line[0][1].y, dots[1].y, 1e-3);
        EXPECT_NEAR(line[0][0].x, dots[1].x + down.x, 2e-3);
        EXPECT_NEAR(line[0][0].y, dots[1].y + down.y, 2e-3);

        // The scale bar is a round number of Angstrom, about a quarter of the drawing's width or
        // less, and as long as that many Angstrom along the across side.
        const auto bar = paths(svg, "#202020", "none");
        ASSERT_EQ(bar.size(), 1u);
        const auto ends = subpaths(bar[0].at("d"));
        ASSERT_EQ(ends.size(), 1u);
        ASSERT_EQ(ends[0].size(), 4u); // a tick, the bar, a tick
        EXPECT_EQ(ends[0][1].y, ends[0][2].y);
        const double bar_pixels = ends[0][2].x - ends[0][1].x;
        const double width_angstrom = 4 + 2.4 * std::fabs(std::cos(angle * std::numbers::pi / 180));
        const double target = width_angstrom / 4;
        const double unit = std::pow(10, std::floor(std::log10(target)));
        const double m = target / unit;
        const double expected = (m >= 5 ? 5 : m >= 2 ? 2 : 1) * unit;
        EXPECT_NEAR(bar_pixels / across_length * 4, expected, 1e-4) << angle;
        std::string label = expected >= 1 ? std::to_string(static_cast<int>(expected)) : "0.5";
        EXPECT_NE(svg.find(">" + label + " &#197;</text>"), std::string::npos) << angle;
    }
}

TEST(SvgPlot, StepsThatSpanNoPlaneAreDrawnSquareInGridSteps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const plane_steps cases[] = {
        {{0, 0}, {0, 0}},     // no cell known
        {{0.5, 0}, {1.0, 0}}, // parallel
        {{nan, 0}, {0, 1}},
        section_plane_steps(0.5, 0.5, 180),
    };
    for (const plane_steps& steps : cases) {
        const std::vector<plot_atom> atoms = {{"O", {0, 0}}, {"A", {4, 0}}, {"D", {0, 2}}};
        section_plot plot;
        plot.across = 5;
        plot.down = 3;
        plot.steps = steps;
        plot.atoms = atoms;
        std::string svg;
        append_section_svg(svg, plot);
        const auto dots = circles(svg);
        ASSERT_EQ(dots.size(), 3u);
        EXPECT_NEAR(dots[1].x - dots[0].x, 480, 1e-9);
        EXPECT_NEAR(dots[1].y - dots[0].y, 0, 1e-9);
        EXPECT_NEAR(dots[2].x - dots[0].x, 0, 1e-9);
        EXPECT_NEAR(dots[2].y - dots[0].y, 240, 1e-9);
        EXPECT_NE(svg.find(">1 grid step</text>"), std::string::npos);
        EXPECT_FALSE(any_attribute_not_finite(svg));
    }
}

TEST(SvgPlot, AtomsAreLabelledDotsAndPeaksNumberedCrosses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<plot_atom> atoms = {
        {"Si1", {1, 1}},
        {"O<1&'\"", {-0.4, 2.4}}, // within half a step of the grid
        {"far", {2.6, 0}},        // beyond it
        {"lost", {nan, 1}},
    };
    const std::vector<plot_peak> peaks = {
        {1, {0.5, 0.5}, false}, {12, {2, 2}, true}, {3, {-1, 0}, false}};
    section_plot plot = square_plot();
    plot.atoms = atoms;
    plot.peaks = peaks;
    std::string svg;
    append_section_svg(svg, plot);

    const auto dots = circles(svg);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_DOUBLE_EQ(dots[0].x, 268);
    EXPECT_DOUBLE_EQ(dots[0].y, 268);
    EXPECT_DOUBLE_EQ(dots[1].x, 28 - 0.4 * 240);
    EXPECT_DOUBLE_EQ(dots[1].y, 28 + 2.4 * 240);
    EXPECT_TRUE(has_text(svg, "Si1"));
    EXPECT_TRUE(has_text(svg, "O&lt;1&amp;&#39;&quot;"));
    EXPECT_FALSE(has_text(svg, "far"));
    EXPECT_FALSE(has_text(svg, "lost"));

    // A cross is two strokes through the peak; maxima and minima in their own colours.
    std::vector<element> crosses;
    for (const element& e : named(svg, "path"))
        if (e.at("stroke-width") == "1.5") crosses.push_back(e);
    ASSERT_EQ(crosses.size(), 2u);
    EXPECT_NE(crosses[0].at("stroke"), crosses[1].at("stroke"));
    for (std::size_t n = 0; n < 2; ++n) {
        // Peak 1 at grid (0.5, 0.5), peak 12 at (2, 2); the same pixel across and down.
        const double centre = n == 0 ? 148 : 508;
        const auto strokes = subpaths(crosses[n].at("d"));
        ASSERT_EQ(strokes.size(), 2u);
        for (const auto& stroke : strokes) {
            ASSERT_EQ(stroke.size(), 2u);
            for (const xy& end : stroke) {
                EXPECT_DOUBLE_EQ(std::fabs(end.x - centre), 4);
                EXPECT_DOUBLE_EQ(std::fabs(end.y - centre), 4);
            }
            EXPECT_DOUBLE_EQ(stroke[0].x + stroke[1].x, 2 * centre);
            EXPECT_DOUBLE_EQ(stroke[0].y + stroke[1].y, 2 * centre);
        }
    }
    EXPECT_TRUE(has_text(svg, "1"));
    EXPECT_TRUE(has_text(svg, "12"));
    EXPECT_FALSE(has_text(svg, "3"));
}

// The square plot's drawing with one atom labelled `label` at `at`, and a peak 7 there too when
// asked for.
std::string plot_with_atom(const std::string& label, const grid_point& at, bool peak = false) {
    const std::vector<plot_atom> atoms = {{label, at}};
    const std::vector<plot_peak> crosses = {{7, at, false}};
    section_plot plot = square_plot();
    plot.atoms = atoms;
    if (peak) plot.peaks = crosses;
    std::string svg;
    append_section_svg(svg, plot);
    return svg;
}

// On the square grid of 3 x 3 points (the drawing from 28 to 508 pixels each way) an atom's label
// stands 4 pixels right of and above its dot, but left of it by the right edge and below it by
// the top; a peak's number stands below and right of its cross, and moves to the next corner
// (below left, above right, above left) that neither covers an atom's label nor leaves the
// drawing.
TEST(SvgPlot, LabelsKeepInsideTheDrawingAndOffTheAtoms) {
    struct label_case {
        grid_point at;
        bool left, below;
    };
    const label_case atoms[] = {
        {{1, 1}, false, false},     {{2, 1}, true, false},   {{1, 0}, false, true},
        {{2, 0}, true, true},       {{1.9, 1}, true, false}, // 24 pixels from the edge: too near
        {{1.5, 0.1}, false, false},                          // 24 pixels down: room enough
    };
    for (const label_case& c : atoms) {
        SCOPED_TRACE(std::to_string(c.at.i) + ", " + std::to_string(c.at.j));
        const auto all = elements(plot_with_atom("Cu12", c.at));
        const auto dot = std::find_if(all.begin(), all.end(),
                                      [](const element& e) { return e.name == "circle"; });
        ASSERT_NE(dot, all.end());
        const element& label = *(dot + 1);
        ASSERT_EQ(label.text, "Cu12");
        const double x = std::stod(dot->at("cx")), y = std::stod(dot->at("cy"));
        EXPECT_EQ(label.at("text-anchor"), c.left ? "end" : "");
        EXPECT_DOUBLE_EQ(std::stod(label.at("x")), c.left ? x - 4 : x + 4);
        EXPECT_DOUBLE_EQ(std::stod(label.at("y")), c.below ? y + 12 : y - 4);
    }

    // A dot beyond the frame, as an atom half a grid step outside the map is drawn: its label
    // comes in to the frame's edge (Cu12 is 4 characters of 7 pixels, 8 pixels high).
    struct outside_case {
        grid_point at;
        double start, y; // where the label begins, and its baseline
    };
    const outside_case beyond[] = {
        {{2.4, 1}, 508 - 4 * 7, 264}, // right of the frame: it ends at the frame's right edge
        {{1, -0.3}, 272, 36},         // above it: its top at the frame's top
        {{-0.4, 1}, 28, 264},         // left of it: it begins at the frame's left edge
    };
    for (const outside_case& c : beyond) {
        SCOPED_TRACE(std::to_string(c.at.i) + ", " + std::to_string(c.at.j));
        bool found = false;
        for (const element& e : named(plot_with_atom("Cu12", c.at), "text")) {
            if (e.text != "Cu12") continue;
            found = true;
            const double width = e.at("text-anchor") == "end" ? 4 * 7 : 0;
            EXPECT_DOUBLE_EQ(std::stod(e.at("x")) - width, c.start);
            EXPECT_DOUBLE_EQ(std::stod(e.at("y")), c.y);
        }
        EXPECT_TRUE(found);
    }

    // Peaks at atoms. At (1, 1) the atom's label is above right, the number below right. By the
    // top edge the label is below right, so the number goes below left. By the bottom edge the
    // number cannot go below, and above right is the label's: above left.
    struct peak_case {
        grid_point at;
        std::string anchor;
        double dx, dy;
    };
    const peak_case peaks[] = {
        {{1, 1}, "", 5, 12},
        {{1, 0}, "end", -5, 12},
        {{1, 2}, "end", -5, -6},
    };
    for (const peak_case& c : peaks) {
        SCOPED_TRACE(std::to_string(c.at.i) + ", " + std::to_string(c.at.j));
        const std::string svg = plot_with_atom("O1", c.at, true);
        const auto dots = circles(svg);
        ASSERT_EQ(dots.size(), 1u);
        bool found = false;
        for (const element& e : named(svg, "text")) {
            if (e.text != "7") continue;
            found = true;
            EXPECT_EQ(e.at("text-anchor"), c.anchor);
            EXPECT_DOUBLE_EQ(std::stod(e.at("x")), dots[0].x + c.dx);
            EXPECT_DOUBLE_EQ(std::stod(e.at("y")), dots[0].y + c.dy);
        }
        EXPECT_TRUE(found);
    }
}

TEST(SvgPlot, CaptionGivesTheSectionItsCoordinateAndTheLevels) {
    struct caption_case {
        std::vector<int> multiples;
        std::string levels;
        int every_above = 1, every_below = 1;
    };
    const caption_case cases[] = {
        {{-2, -1, 1, 2, 3}, "levels +1 to +3 solid, -1 to -2 dashed"},
        {{1}, "levels +1 solid"},
        {{-3, -2, -1}, "levels -1 to -3 dashed"},
        {{}, "no contour level crosses this section"},
        // Thinned sides say every how many levels they keep.
        {{-4, -2, 3, 6, 9}, "levels +3 to +9 solid (every 3rd), -2 to -4 dashed (every 2nd)", 3, 2},
        {{-11, 1, 2}, "levels +1 to +2 solid, -11 dashed (every 11th)", 1, 11},
        {{21, 42}, "levels +21 to +42 solid (every 21st)", 21, 4},
    };
    for (const caption_case& c : cases) {
        std::vector<contour_level> levels;
        for (int k : c.multiples)
            levels.push_back({k, 0.1 + k * 0.75, {{{{0, 0}, {1, 1}}, false}}});
        section_plot plot = square_plot();
        plot.id = "s7";
        plot.number = 7;
        plot.axis = 'y';
        plot.coordinate = 0.375;
        plot.mean = 0.1;
        plot.sigma = 0.5;
        plot.step = 1.5;
        plot.contours = levels;
        plot.every_above = c.every_above;
        plot.every_below = c.every_below;
        std::string svg;
        append_section_svg(svg, plot);
        EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"s7\" ", 0), 0u);
        EXPECT_NE(svg.find("<title>Section 7 at y = 0.3750</title>"), std::string::npos);
        EXPECT_TRUE(has_text(svg, "Section 7 at y = 0.3750"));
        EXPECT_TRUE(has_text(svg, "contours every 1.5&#963; (0.75000) from the mean 0.10000"));
        EXPECT_TRUE(has_text(svg, c.levels)) << c.levels;
    }
    // Sections of a grid without divisions along them have no coordinate to give.
    section_plot plot = square_plot();
    plot.number = 2;
    plot.coordinate = std::numeric_limits<double>::quiet_NaN();
    std::string svg;
    append_section_svg(svg, plot);
    EXPECT_NE(svg.find("<title>Section 2</title>"), std::string::npos) << svg;
    EXPECT_TRUE(has_text(svg, "Section 2"));
}

TEST(SvgPlot, MarkupEscapesWhatItQuotes) {
    struct escape_case {
        std::string text, expected;
    };
    const escape_case cases[] = {
        {"Si1", "Si1"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"&amp;", "&amp;amp;"},
        {"\"'", "&quot;&#39;"},
        {"tab\there", "tab\there"},
        {"\xc5", "&#197;"}, // Latin-1 A with ring
        {"\xa0\xff", "&#160;&#255;"},
        {std::string("\x00\x01\x1f", 3), "&#xFFFD;&#xFFFD;&#xFFFD;"},
        {"\x7f\x80\x9f", "&#xFFFD;&#xFFFD;&#xFFFD;"},
        // A text that is UTF-8 keeps its letters, the page being UTF-8; its controls and
        // noncharacters are U+FFFD as in any text.
        {"\xc3\x85ngstr\xc3\xb6m & <\xe2\x82\xac>",
         "\xc3\x85ngstr\xc3\xb6m &amp; &lt;\xe2\x82\xac&gt;"},
        {"\xf0\x9f\x98\x80\x01", "\xf0\x9f\x98\x80&#xFFFD;"},
        {"\xc2\x85\xef\xbf\xbe\xef\xb7\x90\xc2\xa0", "&#xFFFD;&#xFFFD;&#xFFFD;\xc2\xa0"},
        // One byte that is no UTF-8 makes the whole text Latin-1.
        {"\xc3\x85 \xc5", "&#195;&#xFFFD; &#197;"},
        {"\xc0\xaf", "&#192;&#175;"},             // an overlong form
        {"\xed\xa0\x80", "&#237;&#160;&#xFFFD;"}, // a surrogate
        {"\xc3", "&#195;"},                       // cut short
    };
    for (const escape_case& c : cases) {
        std::string out = "x";
        append_escaped(out, c.text);
        EXPECT_EQ(out, "x" + c.expected) << c.text;
    }
}

TEST(SvgPlot, HistogramBarsFollowTheCountsWithMeanAndSigmaMarked) {
    // Bins of 0.5 from -1 to 1; the mean 0 halfway, the mean -+ sigma at a quarter and three. The
    // bars on a square-root scale: counts 1, 9 and 4 stand 1, 3 and 2 units high.
    const std::vector<std::uint64_t> counts = {1, 9, 0, 4};
    std::string svg;
    append_histogram_svg(svg, {counts, -1.0, 0.5, 0.0, 0.5}, {400, 2});

    const auto bars = paths(svg, "", "#8aa8d8");
    ASSERT_EQ(bars.size(), 1u);
    const auto rectangles = subpaths(bars[0].at("d"));
    ASSERT_EQ(rectangles.size(), 3u); // the empty bin draws nothing
    std::vector<double> left, height;
    double base = 0;
    for (const auto& r : rectangles) {
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0].x, r[1].x);
        EXPECT_EQ(r[2].x, r[3].x);
        EXPECT_EQ(r[1].y, r[2].y);
        EXPECT_EQ(r[0].y, r[3].y);
        base = r[0].y;
        left.push_back(r[0].x);
        height.push_back(r[0].y - r[1].y);
    }
    const double bar = rectangles[0][2].x - rectangles[0][0].x;
    EXPECT_NEAR(left[1] - left[0], bar, 0.011);
    EXPECT_NEAR(left[2] - left[0], 3 * bar, 0.011);
    EXPECT_NEAR(height[0] / height[1], 1.0 / 3, 1e-3);
    EXPECT_NEAR(height[2] / height[1], 2.0 / 3, 1e-3);
    // The largest fills the chart's height, 0.4 of the 400 pixels wide.
    EXPECT_NEAR(height[1], 160, 0.011);

    // The axis says so, written up its side; a tick half-way up (a quarter of the largest count,
    // rounded) shows what the scale does.
    std::vector<element> axis_names;
    for (const element& e : named(svg, "text"))
        if (e.text == "count (square-root scale)") axis_names.push_back(e);
    ASSERT_EQ(axis_names.size(), 1u);
    EXPECT_TRUE(axis_names[0].at("transform").starts_with("rotate(-90 "))
        << axis_names[0].at("transform");
    const auto ticks = paths(svg, "#202020", "none");
    ASSERT_EQ(ticks.size(), 2u); // the axes, the tick
    const auto tick = subpaths(ticks[1].at("d"));
    ASSERT_EQ(tick.size(), 1u);
    ASSERT_EQ(tick[0].size(), 2u);
    EXPECT_NEAR(base - tick[0][0].y, 160 * std::sqrt(2.0 / 9), 0.011);
    EXPECT_TRUE(has_text(svg, "2"));

    const auto marks = paths(svg, "#202020");
    ASSERT_EQ(marks.size(), 3u);
    const double start = left[0], width = 4 * bar;
    const double expected_x[] = {start + width / 2, start + width / 4, start + 3 * width / 4};
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(marks[n].has("stroke-dasharray"), n > 0); // the mean solid, sigma dashed
        const auto line = subpaths(marks[n].at("d"));
        ASSERT_EQ(line.size(), 1u);
        ASSERT_EQ(line[0].size(), 2u);
        EXPECT_NEAR(line[0][0].x, expected_x[n], 0.011);
        EXPECT_EQ(line[0][1].x, line[0][0].x);
        EXPECT_EQ(line[0][1].y, base);
    }

    EXPECT_TRUE(has_text(svg, "mean"));
    EXPECT_TRUE(has_text(svg, "-&#963;"));
    EXPECT_TRUE(has_text(svg, "+&#963;"));
    EXPECT_TRUE(has_text(svg, "9"));        // the largest count
    EXPECT_TRUE(has_text(svg, "-1.00000")); // the ends of the bins, as the peak table's values
    EXPECT_TRUE(has_text(svg, "1.00000"));
    EXPECT_TRUE(has_text(svg, "14 values in 4 bins; mean 0.00000, &#963; 0.50000"));

    // Marks outside the bins, and bins that cannot be drawn, are left out.
    std::string outside;
    append_histogram_svg(outside, {counts, -1.0, 0.5, 0.8, 0.5});
    EXPECT_EQ(paths(outside, "#202020").size(), 2u); // mean and mean - sigma
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const histogram_plot& bad :
         {histogram_plot{{}, 0, 1, 0, 1}, histogram_plot{counts, 0, 0, 0, 1},
          histogram_plot{counts, nan, 1, nan, nan}, histogram_plot{counts, 0, -1, 0, 1}}) {
        std::string empty;
        append_histogram_svg(empty, bad);
        EXPECT_TRUE(paths(empty, "", "#8aa8d8").empty());
        EXPECT_FALSE(any_attribute_not_finite(empty)) << empty;
    }
}

// The room a text takes in the drawings' font, 11 pixels sans-serif, generously: 7 pixels a
// character (DejaVu Sans' digits are 0.64 em, 7.0 pixels), 8 above the baseline (its capitals
// are 0.73 em) and 3 below (its descenders 0.24 em); turned with the text by a "rotate(a x y)".
struct text_box {
    double left, right, top, bottom;
};

text_box box_of(const element& text) {
    const double x = std::stod(text.at("x")), y = std::stod(text.at("y"));
    const double length = 7.0 * static_cast<double>(text.text.size());
    const std::string anchor = text.at("text-anchor");
    const double start = anchor == "end" ? x - length : anchor == "middle" ? x - length / 2 : x;
    std::vector<xy> corners = {
        {start, y - 8}, {start + length, y - 8}, {start, y + 3}, {start + length, y + 3}};
    std::string turn = text.at("transform"); // "rotate(a x,y)" or "rotate(a x y)"
    std::replace(turn.begin(), turn.end(), ',', ' ');
    if (!turn.empty()) {
        double degrees = 0, cx = 0, cy = 0;
        EXPECT_EQ(std::sscanf(turn.c_str(), "rotate(%lf %lf %lf)", &degrees, &cx, &cy), 3) << turn;
        const double a = degrees * std::numbers::pi / 180;
        for (xy& p : corners)
            p = {cx + (p.x - cx) * std::cos(a) - (p.y - cy) * std::sin(a),
                 cy + (p.x - cx) * std::sin(a) + (p.y - cy) * std::cos(a)};
    }
    text_box box{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const xy& p : corners) {
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.top, p.y),
               std::max(box.bottom, p.y)};
    }
    return box;
}

// The counts up the axis, the largest of six digits and more too, stand clear of the axis's
// name beside them, and inside the drawing; the axis follows the widest of them.
TEST(SvgPlot, HistogramCountsStandApartFromTheAxisName) {
    for (const std::uint64_t largest :
         {UINT64_C(1), UINT64_C(9), UINT64_C(4923), UINT64_C(24095), UINT64_C(240951),
          UINT64_C(27000000), UINT64_C(1000000000000000000)}) {
        SCOPED_TRACE(largest);
        std::string svg;
        const std::vector<std::uint64_t> bins = {largest / 2, largest, 0, 1};
        append_histogram_svg(svg, {bins, -1.0, 0.5, 0.0, 0.5}, {400, 1});
        const element root = named(svg, "svg").at(0);
        const double width = std::stod(root.at("width"));
        std::vector<text_box> counts;
        std::vector<text_box> names;
        for (const element& e : named(svg, "text")) {
            if (e.text == "count (square-root scale)") names.push_back(box_of(e));
            if (!e.text.empty() && e.text.find_first_not_of("0123456789") == std::string::npos &&
                e.at("text-anchor") == "end")
                counts.push_back(box_of(e));
        }
        ASSERT_EQ(names.size(), 1u);
        ASSERT_EQ(counts.size(), largest >= 2 ? 3u : 2u); // the largest, a quarter of it, 0
        const text_box name = names[0];
        EXPECT_GE(name.left, 0);
        // The axis: the first stroke of the axes' path, at the left of the bars.
        const auto axes = subpaths(paths(svg, "#202020", "none").at(0).at("d"));
        const double axis = axes.at(0).at(0).x;
        for (const text_box& count : counts) {
            EXPECT_GE(count.left, name.right) << count.left << " " << name.right;
            EXPECT_LE(count.right, axis);
            EXPECT_LE(count.right, width);
        }
        EXPECT_TRUE(has_text(svg, std::to_string(largest)));
    }
}

// A section as the report draws it: a Gaussian and a hole on an oblique grid, the levels about
// the mean, atoms with awkward labels and peaks.
std::string example_section(const std::string& id, const std::string& label) {
    const std::size_t across = 31, down = 25;
    std::vector<float> values(across * down);
    for (std::size_t j = 0; j < down; ++j)
        for (std::size_t i = 0; i < across; ++i) {
            const double a = std::pow(i - 10.5, 2) + std::pow(j - 8.2, 2);
            const double b = std::pow(i - 22.0, 2) + std::pow(j - 16.0, 2);
            values[i + j * across] =
                static_cast<float>(5 * std::exp(-a / 12) - 3 * std::exp(-b / 8));
        }
    const auto levels = contour_levels({values, across, down}, 0.1, 0.8);
    const std::vector<plot_atom> atoms = {{label, {10.5, 8.2}}, {"O2", {22, 16}}};
    const std::vector<plot_peak> peaks = {{1, {10.5, 8.2}, false}, {2, {22, 16}, true}};
    section_plot plot;
    plot.id = id;
    plot.number = 1;
    plot.coordinate = 0.25;
    plot.across = across;
    plot.down = down;
    plot.steps = section_plane_steps(4.913 / 30, 4.913 / 24, 120);
    plot.mean = 0.1;
    plot.sigma = 0.8;
    plot.contours = levels;
    plot.atoms = atoms;
    plot.peaks = peaks;
    std::string svg;
    append_section_svg(svg, plot);
    return svg;
}

TEST(SvgPlot, DrawingsAreValidInAnHtml5PageAndAsXml) {
    std::string every_byte;
    for (int c = 1; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
    const std::vector<std::uint64_t> counts = {3, 10, 40, 90, 40, 12, 2};
    std::string histogram;
    append_histogram_svg(histogram, {counts, -2, 0.5, 0.1, 0.8});
    const std::vector<std::string> drawings = {example_section("section-1", "Si<1>&"),
                                               example_section("section-2", every_byte), histogram};
    bool checked = false;
    for (const std::string& svg : drawings) {
        ASSERT_EQ(
            svg.find_first_not_of(
                "\t\n\r "
                "!\"#$%&'()*+,-./"
                "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"),
            std::string::npos)
            << "only printable ASCII is written";
        if (const auto xml = test::xml_check(svg)) {
            EXPECT_EQ(xml->status, 0) << xml->messages;
            checked = true;
        }
    }
    std::string body;
    for (const std::string& svg : drawings) body += "<figure>" + svg + "</figure>\n";
    if (const auto tidy = test::tidy_check(test::html5_page(body))) {
        EXPECT_EQ(tidy->status, 0) << tidy->messages;
        EXPECT_EQ(tidy->messages, "");
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "neither tidy nor python3 to read the markup back";
}

} // namespace
} // namespace peld
