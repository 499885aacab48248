// The map report, expnam.html: which sections it draws, its summary and peak table for a map small
// enough to work out by hand, every image of the atoms on the sections it lies within half a
// spacing of, the peaks on their sections, the closed contours round a Gaussian, the page read
// back by Tidy and drawn by headless Chromium, and -report and -levels through the program.
#include "writers/report/html_report.hpp"

#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "geometry/space_group.hpp"
#include "input/map_reader.hpp"
#include "map_builder.hpp"
#include "markup_check.hpp"
#include "python_tools.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"
#include "svg_reading.hpp"
#include "tiny_run.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace peld {
namespace {

namespace fs = std::filesystem;
using test::xy;

// --- reading the page back ------------------------------------------------------------------

std::string report(const fourier_map& map, const crystal_model& crystal, double level_step = 1,
                   const std::string& map_file = "tiny.delf") {
    writer_options options;
    options.map_file = map_file;
    options.level_step = level_step;
    return test::written(output_format::report, map, crystal, options);
}

// The <svg> element with the id, or "" when there is none.
std::string svg_with_id(const std::string& page, const std::string& id) {
    const std::size_t at = page.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return {};
    const std::size_t start = page.rfind("<svg", at);
    const std::size_t end = page.find("</svg>", at);
    return page.substr(start, end + 6 - start);
}

// The row of the summary table named `name`: the HTML of its cell.
std::string summary_row(const std::string& page, const std::string& name) {
    const std::string head = "<tr><th scope=\"row\">" + name + "</th><td>";
    const std::size_t at = page.find(head);
    if (at == std::string::npos) return "(no row " + name + ")";
    const std::size_t from = at + head.size();
    return page.substr(from, page.find("</td></tr>", from) - from);
}

// Every value of `attribute` in the page.
std::vector<std::string> attribute_values(const std::string& page, const std::string& attribute) {
    std::vector<std::string> found;
    const std::string key = " " + attribute + "=\"";
    for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
        const std::size_t from = at + key.size();
        found.push_back(page.substr(from, page.find('"', from) - from));
    }
    return found;
}

// Where grid point (i, j) of a section lies in its drawing: the outline of the grid is the first
// path in the frame's grey, from corner (0, 0) along the across side, and back along down.
struct pixel_frame {
    xy origin{}, across{}, down{}; // a grid step along each, in pixels

    xy at(double i, double j) const {
        return {origin.x + i * across.x + j * down.x, origin.y + i * across.y + j * down.y};
    }
    // The grid coordinates of a pixel.
    std::array<double, 2> grid(const xy& p) const {
        const double det = across.x * down.y - across.y * down.x;
        const double dx = p.x - origin.x, dy = p.y - origin.y;
        return {(dx * down.y - dy * down.x) / det, (across.x * dy - across.y * dx) / det};
    }
};

pixel_frame frame_of(const std::string& svg, std::size_t across, std::size_t down) {
    const auto outline = test::paths(svg, "#999999", "none");
    EXPECT_FALSE(outline.empty());
    if (outline.empty()) return {};
    const auto corners = test::subpaths(outline[0].at("d"));
    EXPECT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].size(), 4u);
    if (corners.empty() || corners[0].size() != 4) return {};
    const xy o = corners[0][0], a = corners[0][1], d = corners[0][3];
    const double steps_across = static_cast<double>(across - 1);
    const double steps_down = static_cast<double>(down - 1);
    return {o,
            {(a.x - o.x) / steps_across, (a.y - o.y) / steps_across},
            {(d.x - o.x) / steps_down, (d.y - o.y) / steps_down}};
}

// The atoms of a drawing: each dot and the label written after it.
struct drawn_atom {
    std::string label;
    xy at;
};

std::vector<drawn_atom> atoms_of(const std::string& svg) {
    std::vector<drawn_atom> found;
    const auto elements = test::elements(svg);
    for (std::size_t n = 0; n + 1 < elements.size(); ++n)
        if (elements[n].name == "circle" && elements[n + 1].name == "text")
            found.push_back({elements[n + 1].text,
                             {std::stod(elements[n].at("cx")), std::stod(elements[n].at("cy"))}});
    return found;
}

// The crosses drawn in the colour of maxima or of minima: each its two strokes, then its number.
struct drawn_cross {
    std::string number;
    xy centre;
};

std::vector<drawn_cross> crosses_in(const std::string& svg, const std::string& colour) {
    std::vector<drawn_cross> found;
    const auto elements = test::elements(svg);
    for (std::size_t n = 0; n + 2 < elements.size(); ++n) {
        const test::element& e = elements[n];
        if (e.name != "path" || e.at("stroke") != colour || e.at("fill") != "none") continue;
        const auto strokes = test::subpaths(e.at("d"));
        EXPECT_EQ(strokes.size(), 2u);
        EXPECT_EQ(elements[n + 1].name, "g");
        EXPECT_EQ(elements[n + 2].name, "text");
        if (strokes.empty() || strokes[0].size() != 2) continue;
        found.push_back(
            {elements[n + 2].text,
             {(strokes[0][0].x + strokes[0][1].x) / 2, (strokes[0][0].y + strokes[0][1].y) / 2}});
    }
    return found;
}

std::vector<std::string> crosses_of(const std::string& svg, const std::string& colour) {
    std::vector<std::string> numbers;
    for (const drawn_cross& cross : crosses_in(svg, colour)) numbers.push_back(cross.number);
    return numbers;
}

const std::string MAXIMUM_COLOUR = "#108040", MINIMUM_COLOUR = "#9030a0";

// The third line of a section's caption: the levels drawn.
std::string levels_caption(const std::string& svg) {
    const auto texts = test::named(svg, "text");
    return texts.empty() ? "" : texts.back().text;
}

// --- which sections ---------------------------------------------------------------------------

TEST(HtmlReport, DrawsEverySectionUpToTheLimitElseThoseNearestThePeaks) {
    const struct {
        std::size_t count;
        std::vector<std::size_t> seeds;
        std::size_t limit;
        std::vector<std::size_t> drawn;
    } cases[] = {
        {0, {}, 4, {}},
        {3, {1}, 4, {0, 1, 2}},
        {4, {}, 4, {0, 1, 2, 3}},
        // One peak: the sections out from it both ways, the lower first at the same distance.
        {10, {7}, 4, {5, 6, 7, 8}},
        {10, {5}, 3, {4, 5, 6}},
        {10, {9}, 4, {6, 7, 8, 9}},
        // Two peaks: the higher one's neighbours before the other's at the same distance.
        {10, {2, 8}, 5, {1, 2, 3, 7, 8}},
        {10, {8, 2}, 5, {1, 2, 7, 8, 9}},
        // Half-way between the two (4): ranked by the higher, before the lower one's others.
        {9, {2, 6}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {9, {6, 2}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        // More peaks' sections than room: the highest peaks' own sections.
        {10, {9, 0, 4, 6, 2}, 3, {0, 4, 9}},
        // A repeated section counts once, and one outside the map not at all.
        {10, {7, 7, 12, 1}, 4, {1, 6, 7, 8}},
        // No peak: the first sections.
        {10, {}, 3, {0, 1, 2}},
        {10, {10}, 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.seeds) + " of " + std::to_string(c.count));
        EXPECT_EQ(sections_to_draw(c.count, c.seeds, c.limit), c.drawn);
    }
    EXPECT_EQ(sections_to_draw(64, std::vector<std::size_t>{3}).size(), 64u);
    EXPECT_EQ(sections_to_draw(65, std::vector<std::size_t>{64}).front(), 1u);
    EXPECT_EQ(section_id(0), "section-1");
    EXPECT_EQ(section_id(63), "section-64");
}

// --- a map worked out by hand -----------------------------------------------------------------

// A DELF map over a whole cubic cell of 8 A, 4 points each way, 0 but at four points: at
// (1, 1, 1) 8 with 4 before it and 2 after it across, and a hole of -6 at (3, 2, 0); the atom O1
// at (1/4, 1/4, 1/4), grid point (1, 1, 1).
//
// Worked by hand for test::tiny_delf() (as for the peak table): mean 0.125, sigma 1.36359; the peak
// refined to x = 0.22360 at 8.08295 (5.84 sigma), 0.2112 A from O1; the hole at (0.75, 0.5, 0),
// -4.49 sigma, 4.8990 A from O1's image at (-1/4, 1/4, 1/4). Levels mean + k sigma: section 2 (k =
// 1) holds 0 to 8, crossed by k = +1 (1.489) to +5 (6.943); section 1 holds -6 to 0, crossed by -1
// (-1.239) to -4
// (-5.329); sections 3 and 4 are 0 throughout. With a step of 2 sigma, section 2 has +1 (2.852)
// and +2 (5.579), and section 1 -1 (-2.602) and -2 (-5.329).
TEST(HtmlReport, SummaryOfATinyDifferenceMapByHand) {
    const std::string page = report(test::map_from_spec(test::tiny_delf()), test::tiny_model());
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                 "<meta charset=\"utf-8\">\n"));
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
    EXPECT_NE(page.find("<title>Map report: tiny.delf</title>"), std::string::npos);
    const std::pair<std::string, std::string> rows[] = {
        {"Map file", "tiny.delf"},
        {"Map type", "DELF"},
        {"Title", "test title"},
        {"Phase", "test phase"},
        {"Cell", "a 8.0000 &#197;, b 8.0000 &#197;, c 8.0000 &#197;; &#945; 90.000&#176;, "
                 "&#946; 90.000&#176;, &#947; 90.000&#176;"},
        {"Space group", "P 1 (number 1), 1 operation"},
        {"Grid", "divisions of the cell a 4, b 4, c 4; points 4 across (x), 4 down (y) and 4 "
                 "sections along z"},
        {"Region", "x 0.00000 to 0.75000, y 0.00000 to 0.75000, z 0.00000 to 0.75000 "
                   "(fractional)"},
        {"Distinct points", "64"},
        {"Minimum", "-6.00000"},
        {"Maximum", "8.00000"},
        {"Mean", "0.12500"},
        {"&#963;", "1.36359 (root-mean-square deviation from the mean)"},
        {"Contours", "every 1&#963; (1.36359) from the mean 0.12500: above it solid, below it "
                     "dashed; the mean itself is not drawn; at most 12 levels above it and 12 "
                     "below in a section: where there are more, every k-th, as its caption says"},
        {"Peaks", "1 maximum at or above 4.21577 (3&#963; above the mean), at most 50 listed; "
                  "1 minimum at or below -3.96577, at most 50 listed"},
        {"Atoms", "1 atom in the phase; every image within half a section spacing (0.12500 in "
                  "z) of a section's plane is drawn on it"},
        {"Sections", "4 sections along z, numbered from 1 in the file's order; all drawn"},
    };
    for (const auto& [name, html] : rows) EXPECT_EQ(summary_row(page, name), html) << name;

    // The histogram: -6, 0 sixty times, 2, 4 and 8 in 50 bins of 0.28 from -6: five bars.
    const std::size_t values = page.find("<h3>Values</h3>\n<svg");
    ASSERT_NE(values, std::string::npos);
    const std::string histogram = page.substr(values, page.find("</svg>", values) - values);
    EXPECT_TRUE(test::has_text(histogram, "64 values in 50 bins; mean 0.12500, &#963; 1.36359"));
    const auto bars = test::paths(histogram, "", "#8aa8d8");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(test::subpaths(bars[0].at("d")).size(), 5u);
}

TEST(HtmlReport, PeakTableOfATinyDifferenceMapLinksEachPeakToItsSection) {
    const std::string page = report(test::map_from_spec(test::tiny_delf()), test::tiny_model());
    const std::string peak =
        "<tr><td>1</td><td class=\"text\">+</td><td>8.08295</td><td>5.84</td><td>0.22360</td>"
        "<td>0.25000</td><td>0.25000</td><td>1.7888</td><td>2.0000</td><td>2.0000</td>"
        "<td class=\"text\">O1</td><td>0.2112</td><td>1</td><td class=\"text\">yes</td>"
        "<td class=\"text\"><a href=\"#section-2\">section 2</a></td></tr>\n";
    const std::string hole =
        "<tr><td>2</td><td class=\"text\">-</td><td>-6.00000</td><td>-4.49</td><td>0.75000</td>"
        "<td>0.50000</td><td>0.00000</td><td>6.0000</td><td>4.0000</td><td>0.0000</td>"
        "<td class=\"text\">O1</td><td>4.8990</td><td>1</td><td class=\"text\">-</td>"
        "<td class=\"text\"><a href=\"#section-1\">section 1</a></td></tr>\n";
    EXPECT_NE(page.find("<tbody>\n" + peak + hole + "</tbody>"), std::string::npos) << page;

    // Each peak is a cross on the section its row links to, and on no other.
    const std::vector<std::string> none;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string svg = svg_with_id(page, section_id(k));
        ASSERT_FALSE(svg.empty()) << k;
        EXPECT_EQ(crosses_of(svg, MAXIMUM_COLOUR), k == 1 ? std::vector<std::string>{"1"} : none);
        EXPECT_EQ(crosses_of(svg, MINIMUM_COLOUR), k == 0 ? std::vector<std::string>{"2"} : none);
    }
    EXPECT_EQ(svg_with_id(page, "section-5"), "");
}

TEST(HtmlReport, SectionsOfATinyDifferenceMapByHand) {
    const fourier_map map = test::map_from_spec(test::tiny_delf());
    for (const double step : {1.0, 2.0}) {
        SCOPED_TRACE(step);
        const std::string page = report(map, test::tiny_model(), step);
        const std::string captions[2][4] = {
            {"levels -1 to -4 dashed", "levels +1 to +5 solid",
             "no contour level crosses this section", "no contour level crosses this section"},
            {"levels -1 to -2 dashed", "levels +1 to +2 solid",
             "no contour level crosses this section", "no contour level crosses this section"}};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string svg = svg_with_id(page, section_id(k));
            const std::string z[4] = {"0.0000", "0.2500", "0.5000", "0.7500"};
            EXPECT_TRUE(
                test::has_text(svg, "Section " + std::to_string(k + 1) + " at z = " + z[k]));
            EXPECT_TRUE(test::has_text(
                svg, step == 1 ? "contours every 1&#963; (1.36359) from the mean 0.12500"
                               : "contours every 2&#963; (2.72718) from the mean 0.12500"));
            EXPECT_EQ(levels_caption(svg), captions[step == 1 ? 0 : 1][k]);
        }
        // O1 lies in section 2, at grid point (1, 1); no image of it in another.
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string svg = svg_with_id(page, section_id(k));
            const auto atoms = atoms_of(svg);
            if (k != 1) {
                EXPECT_TRUE(atoms.empty()) << k;
                continue;
            }
            ASSERT_EQ(atoms.size(), 1u);
            EXPECT_EQ(atoms[0].label, "O1");
            const auto at = frame_of(svg, 4, 4).grid(atoms[0].at);
            EXPECT_NEAR(at[0], 1, 0.01);
            EXPECT_NEAR(at[1], 1, 0.01);
        }
    }
}

// The page without its 3D view, whose script view_3d_test.cpp looks at.
std::string without_view(const std::string& page) {
    const std::size_t at = page.find("<section id=\"view-3d\">");
    if (at == std::string::npos) return page;
    const std::string end = "</script>\n</section>\n";
    const std::size_t last = page.find(end, at);
    if (last == std::string::npos) return page;
    return page.substr(0, at) + page.substr(last + end.size());
}

// The page names nothing outside itself: outside its 3D view no script, no style sheet, image or
// frame to fetch, and every link to an id of its own, each id once; and HTML Tidy, when it is
// installed, finds nothing to warn about in the whole page (PageIsValidHtml5AndSelfContained
// needs it).
void expect_self_contained(const std::string& whole) {
    const std::string page = without_view(whole);
    for (const char* outside : {"<script", "<link", "<img", "<iframe", "<object", "<embed", "url(",
                                "@import", " src=", "<base"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    const std::vector<std::string> ids = attribute_values(page, "id");
    const std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    const std::vector<std::string> links = attribute_values(page, "href");
    EXPECT_FALSE(links.empty());
    for (const std::string& link : links) {
        ASSERT_TRUE(link.starts_with("#")) << link;
        EXPECT_TRUE(distinct.count(link.substr(1))) << link;
    }
    // Every byte is ASCII: whatever the map's texts hold is written as character references.
    EXPECT_TRUE(std::all_of(page.begin(), page.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    if (const auto tidy = test::tidy_check(whole)) {
        EXPECT_EQ(tidy->status, 0) << tidy->messages;
        EXPECT_EQ(tidy->messages, "");
    }
}

TEST(HtmlReport, PageIsValidHtml5AndSelfContained) {
    test::map_spec source = test::tiny_delf();
    source.title = "<b>&\"quoted\" caf\xe9\x01";
    crystal_model model = test::tiny_model();
    test::add_atom(model, "C ", "C<1>&      ", 0.5f, 0.5f, 0.25f, 1.0f);
    const std::string page = report(test::map_from_spec(source), model, 1, "dir/t&t.delf");
    expect_self_contained(page);
    EXPECT_EQ(summary_row(page, "Title"), "&lt;b&gt;&amp;&quot;quoted&quot; caf&#233;&#xFFFD;");
    EXPECT_EQ(summary_row(page, "Map file"), "dir/t&amp;t.delf");
    EXPECT_TRUE(test::has_text(svg_with_id(page, "section-2"), "C&lt;1&gt;&amp;"));
    if (!test::tidy_check(page)) GTEST_SKIP() << "no tidy (Debian package tidy)";
}

// Maps that give little to draw still give a whole page: one value throughout (its one bar in
// the histogram, no contour), no sections, directions without divisions (no coordinates, no
// atoms, no peaks, the plot in grid steps), and a grid of 2 divisions a cell holding 50 cells
// along each direction of a section, where O1 has 2500 images: 2000 are drawn, and a note says so.
TEST(HtmlReport, MapsWithLittleToDrawGiveWholePages) {
    test::map_spec flat = test::tiny_delf();
    for (auto& section : flat.sections) std::fill(section.begin(), section.end(), 1.5f);
    const std::string flat_page = report(test::map_from_spec(flat), test::tiny_model());
    expect_self_contained(flat_page);
    EXPECT_TRUE(test::contour_paths(flat_page).empty());
    EXPECT_EQ(summary_row(flat_page, "Peaks").substr(0, 10), "0 maxima a");
    EXPECT_NE(flat_page.find("<p>No peak reaches the threshold.</p>"), std::string::npos);
    const std::size_t values = flat_page.find("<h3>Values</h3>\n<svg");
    const std::string histogram =
        flat_page.substr(values, flat_page.find("</svg>", values) - values);
    const auto bars = test::paths(histogram, "", "#8aa8d8");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(test::subpaths(bars[0].at("d")).size(), 1u);

    test::map_spec empty = test::tiny_delf();
    empty.nxyzt[2] = 0;
    empty.sections.clear();
    const std::string empty_page = report(test::map_from_spec(empty), test::tiny_model());
    expect_self_contained(empty_page);
    EXPECT_EQ(summary_row(empty_page, "Sections"),
              "0 sections along z, numbered from 1 in the file's order");
    EXPECT_EQ(svg_with_id(empty_page, "section-1"), "");

    test::map_spec undivided = test::tiny_delf();
    undivided.nxyzi = {0, 4, -4};
    const std::string undivided_page = report(test::map_from_spec(undivided), test::tiny_model());
    expect_self_contained(undivided_page);
    EXPECT_EQ(summary_row(undivided_page, "Region"),
              "x - to -, y 0.00000 to 0.75000, z - to - (fractional)");
    const std::string svg = svg_with_id(undivided_page, "section-2");
    EXPECT_TRUE(test::has_text(svg, "Section 2"));
    EXPECT_TRUE(test::has_text(svg, "0.5 grid steps"));
    EXPECT_TRUE(atoms_of(svg).empty());
    EXPECT_EQ(undivided_page.find("<tr><td>"), std::string::npos); // no peak rows

    test::map_spec many_cells = test::tiny_delf();
    many_cells.nxyzi = {2, 2, 4};
    many_cells.nxyzt = {100, 100, 4};
    many_cells.sections = test::section_values(many_cells.nxyzt, [](int i, int j, int k) {
        return static_cast<float>((i * 7 + j * 3 + k) % 5);
    });
    const std::string crowded = report(test::map_from_spec(many_cells), test::tiny_model());
    expect_self_contained(crowded);
    const std::string section = svg_with_id(crowded, "section-2");
    EXPECT_EQ(atoms_of(section).size(), MAX_ATOMS_PER_SECTION);
    EXPECT_NE(crowded.find("</svg><p class=\"note\">2000 of the 2500 atom images near this "
                           "section are drawn.</p>"),
              std::string::npos);
}

// --- atoms and peaks of a space group -----------------------------------------------------------

// P 1 21/c 1 over its asymmetric unit, sections along b (11 of them, y = 0 to 1/4), across c and
// down a: an atom at each Gaussian of the scene. Every image of every atom under the four
// operations and the lattice that lies within half a section spacing (1/80 in y) of a section,
// and on its grid or within half a step of it, is a labelled dot there, and nothing else is.
TEST(HtmlReport, EveryImageOfTheAtomsIsDrawnOnTheSectionItLiesIn) {
    const test::p21c_scene scene;
    crystal_model model = test::model_with_cell(7, 8, 9, 90, 100, 90);
    model.symmetry = find_space_group("P 21/c").value();
    for (std::size_t n = 0; n < scene.placed.size(); ++n) {
        const test::frac3& c = scene.placed[n].centre;
        test::add_atom(model, "C ", "A" + std::to_string(n + 1), static_cast<float>(c[0]),
                       static_cast<float>(c[1]), static_cast<float>(c[2]), 1.0f);
    }
    const std::string page = report(test::map_from_spec(scene.source), model, 1, "sg.fclc");
    expect_self_contained(page);

    // Expected, section by section: (label, across = z * 44, down = x * 36).
    using placed = std::tuple<std::string, double, double>;
    std::vector<std::vector<placed>> expected(11);
    for (std::size_t n = 0; n < scene.placed.size(); ++n) {
        const std::string label = model.atoms[n].label;
        std::vector<test::frac3> images;
        for (const test::fractional_op& op : test::p21c_ops()) {
            test::frac3 x = op(test::frac3{model.atoms[n].x, model.atoms[n].y, model.atoms[n].z});
            for (double& v : x) v -= std::floor(v);
            bool repeated = false;
            for (const test::frac3& y : images) {
                bool same = true;
                for (int a = 0; a < 3; ++a)
                    same = same && std::fabs(y[a] - x[a] - std::round(y[a] - x[a])) < 1e-6;
                repeated = repeated || same;
            }
            if (!repeated) images.push_back(x);
        }
        for (const test::frac3& x : images)
            for (int ty = -1; ty <= 1; ++ty)
                for (int k = 0; k < 11; ++k) {
                    const double offset = (x[1] + ty) * 40 - k;
                    if (offset < -0.5 || offset >= 0.5) continue;
                    for (int tz = -1; tz <= 1; ++tz)
                        for (int tx = -1; tx <= 1; ++tx) {
                            const double i = (x[2] + tz) * 44, j = (x[0] + tx) * 36;
                            if (i >= -0.5 && i <= 44.5 && j >= -0.5 && j <= 36.5)
                                expected[static_cast<std::size_t>(k)].push_back({label, i, j});
                        }
                }
    }
    std::size_t corner = 0;
    for (std::size_t k = 0; k < 11; ++k) {
        SCOPED_TRACE("section " + std::to_string(k + 1));
        const std::string svg = svg_with_id(page, section_id(k));
        ASSERT_FALSE(svg.empty());
        const pixel_frame frame = frame_of(svg, 45, 37);
        std::vector<placed> drawn;
        for (const drawn_atom& atom : atoms_of(svg)) {
            const auto at = frame.grid(atom.at);
            drawn.push_back({atom.label, at[0], at[1]});
        }
        // Each expected image matches one drawn dot of its label, where it should be.
        EXPECT_EQ(drawn.size(), expected[k].size());
        for (const placed& e : expected[k]) {
            const auto match = std::find_if(drawn.begin(), drawn.end(), [&](const placed& d) {
                return std::get<0>(d) == std::get<0>(e) &&
                       std::fabs(std::get<1>(d) - std::get<1>(e)) < 0.02 &&
                       std::fabs(std::get<2>(d) - std::get<2>(e)) < 0.02;
            });
            EXPECT_NE(match, drawn.end())
                << std::get<0>(e) << " at " << std::get<1>(e) << ", " << std::get<2>(e);
            if (match != drawn.end()) drawn.erase(match);
        }
        if (k == 0)
            corner = static_cast<std::size_t>(
                std::count_if(expected[k].begin(), expected[k].end(),
                              [](const placed& e) { return std::get<0>(e) == "A6"; }));
    }
    // The atom at the origin is drawn at the four corners of section 1, one cell apart.
    EXPECT_EQ(corner, 4u);

    // Each peak of the table is a cross on the section its row links to, where the table puts it.
    std::size_t rows = 0, crossed = 0;
    for (std::size_t at = page.find("<tr><td>"); at != std::string::npos;
         at = page.find("<tr><td>", at + 1)) {
        std::vector<std::string> cells;
        const std::size_t end = page.find("</tr>", at);
        for (std::size_t c = page.find("<td", at); c < end; c = page.find("<td", c + 1)) {
            const std::size_t from = page.find('>', c) + 1;
            cells.push_back(page.substr(from, page.find("</td>", from) - from));
        }
        ASSERT_EQ(cells.size(), 15u);
        ++rows;
        const std::string link = cells[14].substr(cells[14].find("#") + 1);
        const std::string svg = svg_with_id(page, link.substr(0, link.find('"')));
        ASSERT_FALSE(svg.empty()) << cells[14];
        // The section is the one nearest the peak's y.
        const int section = std::stoi(link.substr(link.find('-') + 1)) - 1;
        EXPECT_LE(std::fabs(std::stod(cells[5]) * 40 - section), 0.5) << cells[5];
        // The cross of its number is at the peak's z and x.
        const auto crosses = crosses_in(svg, MAXIMUM_COLOUR);
        const auto cross = std::find_if(crosses.begin(), crosses.end(),
                                        [&](const drawn_cross& c) { return c.number == cells[0]; });
        ASSERT_NE(cross, crosses.end()) << cells[0];
        const auto at_grid = frame_of(svg, 45, 37).grid(cross->centre);
        EXPECT_NEAR(at_grid[0], std::stod(cells[6]) * 44, 0.02);
        EXPECT_NEAR(at_grid[1], std::stod(cells[4]) * 36, 0.02);
        crossed += crosses.size();
    }
    EXPECT_EQ(rows, 6u);
    // Three peaks share section 1; summed over the rows' sections, each is counted with them.
    EXPECT_EQ(crossed, 3u * 3u + 3u);
}

// --- a Gaussian's contours ----------------------------------------------------------------------

// The centroid of a closed polygon (by its area) and whether a point lies inside it.
xy centroid(const std::vector<xy>& p) {
    double area = 0, cx = 0, cy = 0;
    for (std::size_t n = 0; n < p.size(); ++n) {
        const xy& a = p[n];
        const xy& b = p[(n + 1) % p.size()];
        const double cross = a.x * b.y - b.x * a.y;
        area += cross;
        cx += (a.x + b.x) * cross;
        cy += (a.y + b.y) * cross;
    }
    return {cx / (3 * area), cy / (3 * area)};
}

bool inside(const std::vector<xy>& p, const xy& q) {
    bool in = false;
    for (std::size_t n = 0, m = p.size() - 1; n < p.size(); m = n++)
        if ((p[n].y > q.y) != (p[m].y > q.y) &&
            q.x < (p[m].x - p[n].x) * (q.y - p[n].y) / (p[m].y - p[n].y) + p[n].x)
            in = !in;
    return in;
}

// One Gaussian of height 10 and width 0.9 A in an oblique cell (gamma 110), its centre off the
// grid at (0.413, 0.571, 0.5), in the plane of the third of five sections (z = 18/40 to 22/40),
// with an atom there. The level step is chosen so that the levels fall at 1/4.5, 2/4.5, 3/4.5 and
// 4/4.5 of the way from the mean to the height: each has a closed line round the centre, whose
// centroid lies within half a grid step of it.
TEST(HtmlReport, ClosedContourRingsAGaussianAtEachLevelBelowItsHeight) {
    const test::cell_metric metric(8, 9, 10, 90, 90, 110);
    const test::frac3 centre = {0.413, 0.571, 0.5};
    const test::gaussian_density density(metric, 0.9, {{centre, 10.0}},
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}});
    test::map_spec source;
    source.nxyzi = {32, 36, 40};
    source.nxyzo = {0, 0, 18};
    source.nxyzt = {33, 37, 5};
    source = test::sampled_map(source, density);
    // The mean and sigma over the distinct points: across and down the last point repeats the
    // first.
    double sum = 0, squares = 0, count = 0;
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 36; ++j)
            for (int i = 0; i < 32; ++i) {
                sum += source.sections[static_cast<std::size_t>(k)]
                                      [static_cast<std::size_t>(i + 33 * j)];
                ++count;
            }
    const double mean = sum / count;
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 36; ++j)
            for (int i = 0; i < 32; ++i) {
                const double d = source.sections[static_cast<std::size_t>(k)]
                                                [static_cast<std::size_t>(i + 33 * j)] -
                                 mean;
                squares += d * d;
            }
    const double sigma = std::sqrt(squares / count);
    const double step = (10 - mean) / (4.5 * sigma);

    crystal_model model = test::model_with_cell(8, 9, 10, 90, 90, 110);
    test::add_atom(model, "C ", "C1", 0.413f, 0.571f, 0.5f, 1.0f);
    const std::string page = report(test::map_from_spec(source), model, step, "g.fclc");
    expect_self_contained(page);
    const std::string svg = svg_with_id(page, "section-3");
    ASSERT_TRUE(test::has_text(svg, "Section 3 at z = 0.5000"));
    EXPECT_EQ(levels_caption(svg), "levels +1 to +4 solid");

    const pixel_frame frame = frame_of(svg, 33, 37);
    const double ci = centre[0] * 32, cj = centre[1] * 36;
    const xy at = frame.at(ci, cj);
    const auto atoms = atoms_of(svg);
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_NEAR(atoms[0].at.x, at.x, 0.06);
    EXPECT_NEAR(atoms[0].at.y, at.y, 0.06);

    const auto levels = test::contour_paths(svg);
    ASSERT_EQ(levels.size(), 4u);
    for (std::size_t n = 0; n < levels.size(); ++n) {
        SCOPED_TRACE("level +" + std::to_string(n + 1));
        EXPECT_EQ(levels[n].at("stroke"), POSITIVE_CONTOUR_COLOUR);
        std::vector<bool> closed;
        const auto lines = test::relative_subpaths(levels[n].at("d"), &closed);
        ASSERT_EQ(lines.size(), closed.size());
        bool ringed = false;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (!closed[l] || lines[l].size() < 3 || !inside(lines[l], at)) continue;
            const auto middle = frame.grid(centroid(lines[l]));
            const double off = std::hypot(middle[0] - ci, middle[1] - cj);
            EXPECT_LT(off, 0.5) << "centroid " << middle[0] << ", " << middle[1];
            ringed = true;
        }
        EXPECT_TRUE(ringed);
    }
}

// --- a heavy atom ---------------------------------------------------------------------------

// A copper complex as a difference map shows a misplaced heavy atom, in P 1 with a cubic cell of
// 9 A on a grid of 36 steps (0.25 A) a side, sections along z. In section 19 (z = 1/2): Cu1 at
// (0.4, 0.5) with four O 1.95 A from it along x and y, N1 by the section's right edge
// (x = 0.975) and C1 by its top (y = 0.015), each a Gaussian 0.35 A wide as high as its
// electrons; and a hole of -25 at (0.75, 0.2) where the copper was put first.
struct heavy_atom_scene {
    struct site {
        const char* element;
        const char* label;
        test::frac3 at;
        double height;
    };
    static constexpr double D = 1.95 / 9;
    const std::vector<site> sites = {
        {"CU", "Cu1", {0.4, 0.5, 0.5}, 29},   {"O ", "O1", {0.4 - D, 0.5, 0.5}, 8},
        {"O ", "O2", {0.4 + D, 0.5, 0.5}, 8}, {"O ", "O3", {0.4, 0.5 - D, 0.5}, 8},
        {"O ", "O4", {0.4, 0.5 + D, 0.5}, 8}, {"N ", "N1", {0.975, 0.35, 0.5}, 7},
        {"C ", "C1", {0.3, 0.015, 0.5}, 6}};
    const test::frac3 hole = {0.75, 0.2, 0.5};

    test::map_spec source() const {
        std::vector<test::gaussian_peak> peaks;
        for (const site& s : sites) peaks.push_back({s.at, s.height});
        peaks.push_back({hole, -25});
        const test::gaussian_density density(test::cell_metric(9, 9, 9, 90, 90, 90), 0.35, peaks,
                                             {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}});
        test::map_spec map;
        map.maptyp = "DELF";
        map.nxyzi = {36, 36, 36};
        map.nxyzt = {37, 37, 37};
        return test::sampled_map(map, density);
    }
    crystal_model model() const {
        crystal_model m = test::model_with_cell(9, 9, 9, 90, 90, 90);
        for (const site& s : sites)
            test::add_atom(m, s.element, s.label, static_cast<float>(s.at[0]),
                           static_cast<float>(s.at[1]), static_cast<float>(s.at[2]), 1.0f);
        return m;
    }
    void write_run(const test::temp_folder& folder) const {
        test::write_file(folder.file("cu.delf"), test::build_map(source()));
        std::vector<test::exp_atom> atoms;
        for (const site& s : sites)
            atoms.push_back({s.element, s.at[0], s.at[1], s.at[2], 1, s.label});
        test::write_file(
            folder.file("cu.exp"),
            test::build_exp(test::phase_block(1, "Cu complex", {9, 9, 9, 90, 90, 90}, atoms)));
    }
};

// The smallest k that leaves at most 12 multiples of k among 1 ... n.
int every_for(int n) {
    int k = 1;
    while (n / k > 12) ++k;
    return k;
}

std::string ordinal(int k) {
    const char* ends[] = {"th", "st", "nd", "rd"};
    return std::to_string(k) + (k % 10 < 4 && k / 10 % 10 != 1 ? ends[k % 10] : "th");
}

// A value as the peak table writes it: an optional minus, digits, a point and five decimals.
bool five_decimals(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::size_t first = text.starts_with("-") ? 1 : 0;
    if (point == std::string::npos || point == first || text.size() != point + 6) return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                       text.begin() + static_cast<std::ptrdiff_t>(point), digit) &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(point) + 1, text.end(), digit);
}

// The multiple of each contour path of a section: its title, "+4&#963; (...)", with the level's
// value as the peak table writes values.
std::vector<int> level_multiples(const std::string& svg) {
    std::vector<int> found;
    const auto elements = test::elements(svg);
    for (std::size_t n = 0; n + 1 < elements.size(); ++n) {
        const test::element& e = elements[n];
        if (e.name != "path" || e.has("fill") ||
            (e.at("stroke") != POSITIVE_CONTOUR_COLOUR &&
             e.at("stroke") != NEGATIVE_CONTOUR_COLOUR))
            continue;
        const std::string& title = elements[n + 1].text;
        EXPECT_EQ(elements[n + 1].name, "title");
        found.push_back(std::stoi(title));
        const std::size_t open = title.find('(');
        EXPECT_TRUE(five_decimals(title.substr(open + 1, title.size() - open - 2))) << title;
    }
    return found;
}

// The multiples and the caption a section of the heavy-atom map must have: counted from the map's
// mean and sigma over its distinct points and the section's lowest and highest value.
struct expected_levels {
    std::vector<int> multiples;
    std::string caption;
};

expected_levels heavy_atom_levels(const test::map_spec& map, std::size_t section) {
    double sum = 0, count = 0;
    for (std::size_t k = 0; k < 36; ++k)
        for (std::size_t j = 0; j < 36; ++j)
            for (std::size_t i = 0; i < 36; ++i) {
                sum += map.sections[k][i + 37 * j];
                ++count;
            }
    const double mean = sum / count;
    double squares = 0;
    for (std::size_t k = 0; k < 36; ++k)
        for (std::size_t j = 0; j < 36; ++j)
            for (std::size_t i = 0; i < 36; ++i)
                squares += std::pow(map.sections[k][i + 37 * j] - mean, 2);
    const double sigma = std::sqrt(squares / count);
    const auto& values = map.sections[section];
    const double lowest = *std::min_element(values.begin(), values.end());
    const double highest = *std::max_element(values.begin(), values.end());
    // Levels mean + k sigma from the lowest value up to below the highest.
    const int above = static_cast<int>(std::ceil((highest - mean) / sigma)) - 1;
    const int below = -static_cast<int>(std::ceil((lowest - mean) / sigma));
    const int every_above = every_for(above), every_below = every_for(below);
    expected_levels e;
    for (int k = -(below / every_below) * every_below; k < 0; k += every_below)
        e.multiples.push_back(k);
    for (int k = every_above; k <= above; k += every_above) e.multiples.push_back(k);
    e.caption = "levels +" + std::to_string(every_above) + " to +" +
                std::to_string(above / every_above * every_above) + " solid (every " +
                ordinal(every_above) + "), -" + std::to_string(every_below) + " to -" +
                std::to_string(below / every_below * every_below) + " dashed (every " +
                ordinal(every_below) + ")";
    EXPECT_GT(above, 24) << "the copper needs thinning";
    EXPECT_GT(below, 24) << "the hole needs thinning";
    return e;
}

// The room a label takes, generously: 0.7 em a character in the 11-pixel font, 8 pixels up from
// the baseline and 3 down.
struct text_box {
    double left, right, top, bottom;
    bool overlaps(const text_box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

text_box box_of(const test::element& text) {
    const double x = std::stod(text.at("x")), y = std::stod(text.at("y"));
    const double width = 7.7 * static_cast<double>(text.text.size());
    const bool end = text.at("text-anchor") == "end";
    return {end ? x - width : x, end ? x : x + width, y - 8, y + 3};
}

// The labels of the atoms and the numbers of the peaks of a section, with the box of the drawing
// (the outline of its grid) they must keep inside.
struct section_labels {
    std::map<std::string, std::pair<xy, test::element>> atoms; // dot and label, by label
    std::vector<std::pair<xy, test::element>> numbers;         // cross centre and number
    text_box drawing{};
};

section_labels labels_of(const std::string& svg) {
    section_labels found;
    const auto elements = test::elements(svg);
    for (std::size_t n = 0; n + 1 < elements.size(); ++n)
        if (elements[n].name == "circle" && elements[n + 1].name == "text")
            found.atoms[elements[n + 1].text] = {
                {std::stod(elements[n].at("cx")), std::stod(elements[n].at("cy"))},
                elements[n + 1]};
    for (const std::string& colour : {MAXIMUM_COLOUR, MINIMUM_COLOUR})
        for (std::size_t n = 0; n + 2 < elements.size(); ++n) {
            const test::element& e = elements[n];
            if (e.name != "path" || e.at("stroke") != colour || e.at("fill") != "none") continue;
            const auto strokes = test::subpaths(e.at("d"));
            if (strokes.size() != 2 || strokes[0].size() != 2) continue;
            found.numbers.push_back(
                {{(strokes[0][0].x + strokes[0][1].x) / 2, (strokes[0][0].y + strokes[0][1].y) / 2},
                 elements[n + 2]});
        }
    const auto outline = test::subpaths(test::paths(svg, "#999999", "none").at(0).at("d"));
    found.drawing = {1e9, -1e9, 1e9, -1e9};
    for (const xy& corner : outline.at(0)) {
        found.drawing.left = std::min(found.drawing.left, corner.x);
        found.drawing.right = std::max(found.drawing.right, corner.x);
        found.drawing.top = std::min(found.drawing.top, corner.y);
        found.drawing.bottom = std::max(found.drawing.bottom, corner.y);
    }
    return found;
}

// What a crystallographer looks for in the heavy atom's section: at most 12 levels each side,
// every k-th of them where there would be more, and the caption saying which; the labels by the
// right and top edges turned to the other side of their dots; every peak's number off the atoms'
// labels; every label inside the drawing.
void expect_heavy_atom_section(const std::string& page, const test::map_spec& map) {
    const std::string svg = svg_with_id(page, "section-19");
    ASSERT_TRUE(test::has_text(svg, "Section 19 at z = 0.5000"));
    const expected_levels levels = heavy_atom_levels(map, 18);
    EXPECT_EQ(level_multiples(svg), levels.multiples);
    EXPECT_EQ(levels_caption(svg), levels.caption);

    const section_labels labels = labels_of(svg);
    ASSERT_EQ(labels.atoms.size(), 7u);
    for (const auto& [name, atom] : labels.atoms) {
        SCOPED_TRACE(name);
        const text_box box = box_of(atom.second);
        EXPECT_GE(box.left, labels.drawing.left);
        EXPECT_LE(box.right, labels.drawing.right);
        EXPECT_GE(box.top, labels.drawing.top);
        const bool by_right = name == "N1", by_top = name == "C1";
        EXPECT_EQ(atom.second.at("text-anchor"), by_right ? "end" : "");
        EXPECT_EQ(std::stod(atom.second.at("x")) < atom.first.x, by_right);
        EXPECT_EQ(std::stod(atom.second.at("y")) > atom.first.y, by_top);
    }
    // A maximum at every atom, the hole a minimum.
    ASSERT_EQ(labels.numbers.size(), 8u);
    for (const auto& [centre, number] : labels.numbers) {
        SCOPED_TRACE("peak " + number.text);
        const text_box box = box_of(number);
        EXPECT_GE(box.left, labels.drawing.left);
        EXPECT_LE(box.right, labels.drawing.right);
        EXPECT_GE(box.top, labels.drawing.top);
        EXPECT_LE(box.bottom, labels.drawing.bottom);
        for (const auto& [name, atom] : labels.atoms)
            EXPECT_FALSE(box.overlaps(box_of(atom.second))) << name;
    }
}

TEST(HtmlReport, HeavyAtomSectionThinsItsLevelsAndKeepsItsLabelsApart) {
    const heavy_atom_scene scene;
    const test::map_spec source = scene.source();
    const std::string page = report(test::map_from_spec(source), scene.model(), 1, "cu.delf");
    expect_self_contained(page);
    expect_heavy_atom_section(page, source);
    // A section without the copper or the hole keeps every level.
    const std::string far = svg_with_id(page, "section-1");
    for (const std::string& line : {levels_caption(far)})
        EXPECT_EQ(line.find("every"), std::string::npos) << line;
}

// --- more sections than are drawn
// -----------------------------------------------------------------

// 100 sections 1 A apart, a Gaussian in section 51 (z = 0.5): the 64 nearest it, 19 to 82, are
// drawn in order, and its row links to its own.
TEST(HtmlReport, OfManySectionsDrawsThoseNearestTheHighestPeak) {
    const test::cell_metric metric(8, 8, 100, 90, 90, 90);
    const test::gaussian_density density(metric, 0.8, {{{0.5, 0.5, 0.5}, 10.0}},
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}});
    test::map_spec source;
    source.nxyzi = {8, 8, 100};
    source.nxyzt = {8, 8, 100};
    source = test::sampled_map(source, density);
    const std::string page =
        report(test::map_from_spec(source), test::model_with_cell(8, 8, 100, 90, 90, 90));
    expect_self_contained(page);
    EXPECT_EQ(summary_row(page, "Sections"),
              "100 sections along z, numbered from 1 in the file's order; 64 drawn, those nearest "
              "the sections of the highest peaks: 19&#8211;82");
    std::size_t last = 0;
    for (int number = 1; number <= 100; ++number) {
        const std::size_t at = page.find("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"section-" +
                                         std::to_string(number) + "\"");
        EXPECT_EQ(at != std::string::npos, number >= 19 && number <= 82) << number;
        if (at == std::string::npos) continue;
        EXPECT_GT(at, last) << number;
        last = at;
    }
    EXPECT_NE(page.find("<a href=\"#section-51\">section 51</a>"), std::string::npos);
}

// --- through the program ----------------------------------------------------------------------

using test::write_tiny_run;

TEST(HtmlReportRun, WritesExpnamHtmlWithTheOptionsGiven) {
    const struct {
        std::vector<std::string> arguments;
        const char* output;
        const char* contours;
    } cases[] = {
        {{"-report", "-delf", "tiny"}, "tiny.html", "every 1&#963; (1.36359)"},
        {{"-delf", "-levels", " 2.5e0", "-o", "t.htm", "-report", "tiny"},
         "t.htm",
         "every 2.5&#963; (3.40897)"},
        {{"-levels", "0.5", "-levels", "2", "-peaks", "-report", "-delf", "tiny"},
         "tiny.html",
         "every 2&#963; (2.72718)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        test::temp_folder folder;
        write_tiny_run(folder);
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        const std::string page = test::read_text_output(folder.file(c.output));
        EXPECT_EQ(summary_row(page, "Map file"), "tiny.delf");
        EXPECT_TRUE(summary_row(page, "Contours").starts_with(c.contours))
            << summary_row(page, "Contours");
        EXPECT_NE(page.find("<a href=\"#section-2\">section 2</a>"), std::string::npos);
    }
    // The last output option wins.
    test::temp_folder folder;
    write_tiny_run(folder);
    const test::run_result run =
        test::run_binary(folder.path(), {"-report", "-peaks", "-delf", "tiny"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::exists(folder.file("tiny.pks")));
    EXPECT_FALSE(fs::exists(folder.file("tiny.html")));
}

// A refused step ends the run before any file is looked for: here there is none.
TEST(HtmlReportRun, RefusesALevelStepThatIsNoPositiveNumber) {
    for (const char* value : {"0", "-1", "x", "2s", "inf", "nan", "1e999", "", "0x2"}) {
        SCOPED_TRACE(value);
        test::temp_folder folder;
        const test::run_result run =
            test::run_binary(folder.path(), {"-report", "-levels", value, "run1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("Bad value ") + value + " for -levels.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
    // Without a value it is ignored, with a warning, and the step stays 1.
    test::temp_folder folder;
    write_tiny_run(folder);
    const test::run_result run =
        test::run_binary(folder.path(), {"-delf", "-report", "-levels", "tiny"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Option -levels needs a value; ignored.\n");
    EXPECT_TRUE(summary_row(test::read_text_output(folder.file("tiny.html")), "Contours")
                    .starts_with("every 1&#963; "));
}

TEST(HtmlReportRun, HelpNamesTheOptions) {
    test::temp_folder folder;
    const test::run_result help = test::run_binary(folder.path(), {"--help"});
    for (const char* line :
         {"\n-report      Output expnam.html page of the map's contoured sections and peaks.\n",
          "\n-levels S    Contour the report's sections every S sigma (default 1).\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

// --- the example ----------------------------------------------------------------------------

test::run_result report_the_example(const test::temp_folder& folder,
                                    std::vector<std::string> options = {}) {
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        fs::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
    options.insert(options.begin(), "-report");
    options.push_back("quartz");
    return test::run_binary(folder.path(), options);
}

// Quartz in P 32 2 1 on 24 sections a cell (z = k / 24): Si1 at (0.4697, 0, 1/6) has its images at
// z = 1/6, 1/2 and 5/6, in sections 5, 13 and 21: at (0.4697, 0) and one cell down at
// (0.4697, 1); at (0.5303, 0.5303); at (0, 0.4697) and one cell across at (1, 0.4697). O1 at
// z = 0.2858 has its six at z = 0.2858, 0.9525, 0.6191, 0.7142, 0.0475 and 0.3809: sections
// 8, 24, 16, 18, 2 and 10, each once (none on an edge of the cell).
TEST(HtmlReportRun, ExampleAtomsLieOnTheirSections) {
    test::temp_folder folder;
    const test::run_result run = report_the_example(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string page = test::read_text_output(folder.file("quartz.html"));
    expect_self_contained(page);
    EXPECT_EQ(summary_row(page, "Space group"), "P 32 2 1 (number 154), 6 operations");
    const std::map<int, std::vector<std::pair<double, double>>> silicon = {
        {5, {{0.4697, 0}, {0.4697, 1}}},
        {13, {{0.5303, 0.5303}}},
        {21, {{0, 0.4697}, {1, 0.4697}}}};
    const std::set<int> oxygen = {2, 8, 10, 16, 18, 24};
    for (int number = 1; number <= 25; ++number) {
        SCOPED_TRACE(number);
        const std::string svg = svg_with_id(page, "section-" + std::to_string(number));
        ASSERT_FALSE(svg.empty());
        const pixel_frame frame = frame_of(svg, 21, 21);
        std::vector<std::pair<double, double>> si;
        int o = 0;
        for (const drawn_atom& atom : atoms_of(svg)) {
            if (atom.label == "O1") {
                ++o;
                continue;
            }
            EXPECT_EQ(atom.label, "SI1");
            const auto at = frame.grid(atom.at);
            si.push_back({at[0] / 20, at[1] / 20});
        }
        EXPECT_EQ(o, oxygen.count(number) ? 1 : 0);
        const auto expected =
            silicon.count(number) ? silicon.at(number) : std::vector<std::pair<double, double>>{};
        ASSERT_EQ(si.size(), expected.size());
        std::sort(si.begin(), si.end());
        for (std::size_t n = 0; n < si.size(); ++n) {
            EXPECT_NEAR(si[n].first, expected[n].first, 0.002);
            EXPECT_NEAR(si[n].second, expected[n].second, 0.002);
        }
    }
}

// The example's histogram read against the map file itself: its 20 x 20 x 24 distinct points in
// 50 bins from the lowest to the highest, each bar as high as the square root of its count's share
// of the largest (4923 of the 9600, a quarter of the 160 pixels without the square root); the
// counts' axis says so; the values at its ends and in the words under it with the peak table's
// five decimals.
TEST(HtmlReportRun, ExampleHistogramCountsOnASquareRootScale) {
    test::temp_folder folder;
    const test::run_result run = report_the_example(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = test::read_text_output(folder.file("quartz.html"));

    std::filebuf file;
    ASSERT_TRUE(file.open(PELD_EXAMPLES "/quartz.fclc", std::ios::in | std::ios::binary));
    const fourier_map map = read_fourier_map(file);
    std::vector<double> values;
    for (std::size_t k = 0; k < 24; ++k)
        for (std::size_t j = 0; j < 20; ++j)
            for (std::size_t i = 0; i < 20; ++i)
                values.push_back(map.sections[k].values[i + 21 * j]);
    const double lowest = *std::min_element(values.begin(), values.end());
    const double highest = *std::max_element(values.begin(), values.end());
    std::vector<int> counts(50, 0);
    for (const double v : values)
        ++counts[std::min<std::size_t>(
            static_cast<std::size_t>((v - lowest) / (highest - lowest) * 50), 49)];
    const int largest = *std::max_element(counts.begin(), counts.end());
    double mean = 0;
    for (const double v : values) mean += v / 9600;

    const std::size_t at = page.find("<h3>Values</h3>\n<svg");
    ASSERT_NE(at, std::string::npos);
    const std::string svg = page.substr(at, page.find("</svg>", at) + 6 - at);
    EXPECT_TRUE(test::has_text(svg, "count (square-root scale)"));
    EXPECT_TRUE(test::has_text(svg, std::to_string(largest)));
    auto five = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.5f", v);
        return std::string(text);
    };
    EXPECT_TRUE(test::has_text(svg, five(lowest)));
    EXPECT_TRUE(test::has_text(svg, five(highest)));
    bool words = false;
    for (const test::element& e : test::named(svg, "text"))
        if (e.text.starts_with("9600 values in 50 bins; mean " + five(mean) + ", &#963; ")) {
            words = true;
            EXPECT_TRUE(five_decimals(e.text.substr(e.text.rfind(' ') + 1))) << e.text;
        }
    EXPECT_TRUE(words);

    // The bars from the left: 8 pixels a bin from x = 48, up from the base to 160 pixels.
    const auto bars = test::subpaths(test::paths(svg, "", "#8aa8d8").at(0).at("d"));
    std::size_t drawn = 0;
    for (const auto& bar : bars) {
        ASSERT_EQ(bar.size(), 4u);
        const auto bin = static_cast<std::size_t>(std::lround((bar[0].x - 48) / 8));
        ASSERT_LT(bin, 50u);
        EXPECT_NEAR(bar[0].y - bar[1].y, 160 * std::sqrt(double(counts[bin]) / largest), 0.11)
            << "bin " << bin << " of " << counts[bin];
        ++drawn;
    }
    EXPECT_EQ(drawn, static_cast<std::size_t>(
                         std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; })));
}

// The heavy-atom map through the program, as the page a user opens.
TEST(HtmlReportRun, HeavyAtomPageThinsItsLevelsAndKeepsItsLabelsApart) {
    test::temp_folder folder;
    const heavy_atom_scene scene;
    scene.write_run(folder);
    const test::run_result run = test::run_binary(folder.path(), {"-report", "-delf", "cu"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string page = test::read_text_output(folder.file("cu.html"));
    expect_self_contained(page);
    expect_heavy_atom_section(page, scene.source());
}

// Headless Chromium draws the example's page and the heavy-atom page: screenshots that are not
// blank and show the contours' colour, and nothing on the browser's console. A page that does
// write to the console is drawn first, to show that what the console says is seen. The pages
// are without the 3D view, which Chromium's software WebGL would comment on (view_3d_test.cpp
// draws that view, and holds its console to no error).
TEST(HtmlReportRun, ChromiumDrawsTheExampleWithoutAConsoleMessage) {
    if (!test::have_program("chromium")) GTEST_SKIP() << "no chromium (Debian package chromium)";
    const std::string python = test::python_with({"PIL"});
    if (python.empty()) GTEST_SKIP() << "no python3 with PIL (Debian package python3-pil)";
    test::temp_folder folder;
    const test::run_result run = report_the_example(folder, {"-no3d"});
    ASSERT_EQ(run.status, 0) << run.err;
    heavy_atom_scene().write_run(folder);
    const test::run_result heavy =
        test::run_binary(folder.path(), {"-report", "-no3d", "-delf", "cu"});
    ASSERT_EQ(heavy.status, 0) << heavy.err;
    test::write_file(folder.file("noisy.html"),
                     test::html5_page("<p>x</p><script>console.error('seen')</script>"));

    auto draw = [&](const std::string& page, const std::string& screenshot, int height = 2400) {
        const std::string profile = folder.file("profile-" + screenshot);
        fs::create_directory(profile);
        std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic "
                              "--no-first-run --disable-background-networking "
                              "--disable-component-update --disable-sync --enable-logging=stderr "
                              "--user-data-dir='" +
                              profile + "'";
        if (geteuid() == 0) command += " --no-sandbox"; // Chromium's sandbox refuses root
        command += " --window-size=1280," + std::to_string(height) +
                   " '--screenshot=" + folder.file(screenshot) + "' 'file://" + folder.file(page) +
                   "'";
        return test::output_of(command);
    };
    auto console_lines = [](const std::string& log) {
        std::string lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find(":CONSOLE") != std::string::npos) lines += line + "\n";
        return lines;
    };

    const std::string control = draw("noisy.html", "noisy.png");
    ASSERT_NE(console_lines(control).find("seen"), std::string::npos) << control;

    // The copper's section, the 19th, lies some 5000 pixels down its page.
    for (const auto& [name, height] : {std::pair<std::string, int>{"quartz", 2400}, {"cu", 7000}}) {
        SCOPED_TRACE(name);
        const std::string log = draw(name + ".html", name + ".png", height);
        ASSERT_TRUE(fs::exists(folder.file(name + ".png"))) << log;
        EXPECT_EQ(console_lines(log), "");
        const std::string check = python +
                                  " '" PELD_CHECKS_FOLDER "/report_screenshot_check.py' '" +
                                  folder.file(name + ".png") + "' '" +
                                  std::string(POSITIVE_CONTOUR_COLOUR.substr(1)) + "'";
        const std::string verdict = test::output_of(check + "; echo status=$?");
        EXPECT_NE(verdict.find("status=0"), std::string::npos) << verdict;
    }
}

} // namespace
} // namespace peld
