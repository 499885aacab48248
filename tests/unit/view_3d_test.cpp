// The report's 3D view: the grid handed to the viewer (worked out here from the map's values by
// hand), the atoms against the cube file's list for -cube -cell, the page with and without the
// view, its size, and what headless Chromium draws of it (view_3d_check.py).
#include "writers/report/view_3d.hpp"

#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "map_builder.hpp"
#include "markup_check.hpp"
#include "python_tools.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"
#include "writers/cube_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace peld {
namespace {

namespace fs = std::filesystem;

TEST(View3d, BlockIsTheSmallestThatKeepsTheClosedGridWithinTheLimit) {
    // (ceil(n / block) + 1) points along each edge, at most 2^18 = 262144 in all.
    const struct {
        std::array<std::int32_t, 3> cell;
        std::int32_t block;
    } cases[] = {
        {{20, 20, 24}, 1},                         // 21 * 21 * 25
        {{63, 63, 63}, 1},                         // 64^3 = 262144 exactly
        {{64, 64, 64}, 2},                         // 65^3 is more; 33^3
        {{64, 64, 72}, 2},                         // 33 * 33 * 37
        {{192, 192, 192}, 4},                      // 65^3 at 3 is more; 49^3
        {{1, 1, 1}, 1},       {{100000, 1, 1}, 2}, // 100001 * 2 * 2 is more; 50001 * 2 * 2
        {{700, 20, 20}, 2},                        // 701 * 21 * 21 = 309141; 351 * 11 * 11
    };
    for (const auto& c : cases) EXPECT_EQ(view_block(c.cell), c.block) << c.cell[0];
}

TEST(View3d, OrdinalsInTheCaption) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},       {11, "11th"},
        {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},     {23, "23rd"},
        {101, "101st"}, {111, "111th"}, {112, "112th"}, {1000, "1000th"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(ordinal_text(n), text);
}

// A P 1 map of the whole cell, 700 x 20 x 20 points with the value i + 1000 j + 0.5 k: blocks of
// 2 steps, each the mean of its 8 points, (2p + (2p + 1)) / 2 along a direction, and at the far
// side the closing block of indices 0 and 1 (700 and 701 wrapped): 0.5.
TEST(View3d, AveragesWholeBlocksOfTheCellPeriodically) {
    test::map_spec source;
    source.nxyzi = {700, 20, 20};
    source.nxyzt = {700, 20, 20};
    source.sections = test::section_values(
        source.nxyzt, [](int i, int j, int k) { return float(i + 1000 * j + 0.5 * k); });
    const view_grid grid = view_grid_of(test::map_from_spec(source), space_group_setting{});
    EXPECT_EQ(grid.block, 2);
    EXPECT_EQ(grid.points, (std::array<std::int32_t, 3>{351, 11, 11}));
    EXPECT_EQ(grid.outside, 0);
    ASSERT_EQ(grid.values.size(), 351u * 11 * 11);
    auto mean_of_block = [](int p, int n) { return ((2 * p) % n + (2 * p + 1) % n) / 2.0; };
    for (const int i : {0, 1, 17, 349, 350})
        for (const int j : {0, 4, 9, 10})
            for (const int k : {0, 3, 10}) {
                const double expected = mean_of_block(i, 700) + 1000 * mean_of_block(j, 20) +
                                        0.5 * mean_of_block(k, 20);
                EXPECT_NEAR(grid.values[i + 351 * (j + 11 * k)], expected, 1e-3)
                    << i << " " << j << " " << k;
            }
}

// Half of the cell along x: the points beyond the map are NaN (not drawn), and the closing plane
// repeats the first.
TEST(View3d, PointsThatTheMapDoesNotReachAreNoNumber) {
    test::map_spec source;
    source.nxyzi = {8, 8, 8};
    source.nxyzt = {4, 8, 8};
    source.sections =
        test::section_values(source.nxyzt, [](int i, int j, int k) { return float(i + j + k); });
    const view_grid grid = view_grid_of(test::map_from_spec(source), space_group_setting{});
    EXPECT_EQ(grid.block, 1);
    EXPECT_EQ(grid.points, (std::array<std::int32_t, 3>{9, 9, 9}));
    EXPECT_EQ(grid.outside, 4 * 8 * 8);
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) {
                const float v = grid.values[i + 9 * (j + 9 * k)];
                if (i % 8 < 4)
                    EXPECT_EQ(v, float(i % 8 + j % 8 + k % 8));
                else
                    EXPECT_TRUE(std::isnan(v));
            }
}

// --- pages through the program ------------------------------------------------------------------

// The view's part of a page, from its <section> to its end.
std::string view_section(const std::string& page) {
    const std::size_t at = page.find("<section id=\"view-3d\">");
    if (at == std::string::npos) return {};
    const std::size_t end = page.find("</script>\n</section>\n", at);
    return end == std::string::npos ? std::string() : page.substr(at, end + 21 - at);
}

// The numbers of the view's "atoms" list: kind, x, y, z of each atom.
std::vector<double> view_atoms(const std::string& page) {
    const std::string key = "\"atoms\":[";
    const std::size_t at = page.rfind(key);
    std::vector<double> numbers;
    if (at == std::string::npos) return numbers;
    std::string list = page.substr(at + key.size(), page.find(']', at) - at - key.size());
    for (char& c : list) c = c == ',' ? ' ' : c;
    std::istringstream in(list);
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

struct cube_atom {
    int number;
    std::array<double, 3> at; // Angstrom
};

struct cube_contents {
    std::vector<cube_atom> atoms;
    std::array<std::array<double, 3>, 3> edges{}; // the cube's axes: count times voxel vector
};

cube_contents read_cube(const std::string& path) {
    std::istringstream in(test::read_file(path));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    cube_contents cube;
    int count = 0;
    double origin[3];
    in >> count >> origin[0] >> origin[1] >> origin[2];
    for (auto& edge : cube.edges) {
        int n = 0;
        in >> n >> edge[0] >> edge[1] >> edge[2];
        for (double& v : edge) v *= n * ANGSTROM_PER_BOHR;
    }
    for (int n = 0; n < count; ++n) {
        cube_atom atom{};
        double charge = 0;
        in >> atom.number >> charge >> atom.at[0] >> atom.at[1] >> atom.at[2];
        for (double& v : atom.at) v *= ANGSTROM_PER_BOHR;
        cube.atoms.push_back(atom);
    }
    return cube;
}

void copy_example(const test::temp_folder& folder) {
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        fs::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
}

// A triclinic difference map (the benchmark's cell) in P 1 on a grid of 28 x 32 x 40: Gaussians
// 0.5 A wide at the three atoms and a hole of -12 away from all of them.
struct triclinic_scene {
    test::cell_metric metric{7.1, 8.3, 9.7, 78, 84, 69};
    std::vector<test::exp_atom> atoms = {{"S ", 0.2, 0.3, 0.4, 1, "S1"},
                                         {"C ", 0.65, 0.7, 0.25, 1, "C1"},
                                         {"CL", 0.7, 0.2, 0.75, 1, "CL1"}};
    test::frac3 hole{0.3, 0.75, 0.8};

    void write_run(const test::temp_folder& folder) const {
        std::vector<test::gaussian_peak> peaks = {
            {{0.2, 0.3, 0.4}, 14}, {{0.65, 0.7, 0.25}, 9}, {{0.7, 0.2, 0.75}, 12}, {hole, -12}};
        const test::fractional_op identity{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
        const test::gaussian_density density(metric, 0.5, peaks, {identity});
        test::map_spec source;
        source.maptyp = "DELF";
        source.nxyzi = {28, 32, 40};
        source.nxyzt = {28, 32, 40};
        test::write_file(folder.file("tric.delf"),
                         test::build_map(test::sampled_map(source, density)));
        test::write_file(
            folder.file("tric.exp"),
            test::build_exp(test::phase_block(1, "triclinic", {7.1, 8.3, 9.7, 78, 84, 69}, atoms)));
    }
};

// The atoms in the view are the cube file's for -cube -cell: as many, in its order, at its
// positions (the page in Angstrom to 4 decimals, the cube file in Bohr to 6).
void expect_atoms_of_the_cube(const test::temp_folder& folder, const std::vector<std::string>& run,
                              const std::string& name) {
    std::vector<std::string> cube_run = run, report_run = run;
    cube_run.insert(cube_run.begin(), {"-cube", "-cell"});
    report_run.insert(report_run.begin(), "-report");
    ASSERT_EQ(test::run_binary(folder.path(), cube_run).status, 0);
    const test::run_result report = test::run_binary(folder.path(), report_run);
    ASSERT_EQ(report.status, 0) << report.err;
    const cube_contents cube = read_cube(folder.file(name + ".cube"));
    const std::vector<double> atoms =
        view_atoms(test::read_text_output(folder.file(name + ".html")));
    ASSERT_EQ(atoms.size(), 4 * cube.atoms.size());
    ASSERT_FALSE(cube.atoms.empty());
    for (std::size_t n = 0; n < cube.atoms.size(); ++n)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(atoms[4 * n + 1 + c], cube.atoms[n].at[c], 6e-5) << n;
}

TEST(View3dRun, AtomsAreTheCubeFilesListForTheWholeCell) {
    test::temp_folder folder;
    copy_example(folder);
    expect_atoms_of_the_cube(folder, {"quartz"}, "quartz");
    const std::string page = test::read_text_output(folder.file("quartz.html"));
    // Si1 and O1 in P 32 2 1: 3 and 6 images.
    EXPECT_NE(page.find("\"kinds\":[[\"SI1\",\"Si\"],[\"O1\",\"O\"]]"), std::string::npos);
    EXPECT_NE(view_section(page).find("9 atoms in the cell"), std::string::npos);

    test::temp_folder tric;
    triclinic_scene().write_run(tric);
    expect_atoms_of_the_cube(tric, {"-delf", "tric"}, "tric");
}

// The section comes after the summary, before the peaks; everything it needs is in it (two
// scripts of its own and no source outside the page); the caption says the grid and the levels;
// 3Dmol.js's licence is in it as a comment; and the page without it is byte for byte the page
// written with -no3d.
TEST(View3dRun, SectionAfterTheSummaryAndThePageWithoutIt) {
    test::temp_folder folder;
    copy_example(folder);
    ASSERT_EQ(test::run_binary(folder.path(), {"-report", "quartz"}).status, 0);
    const test::run_result no3d =
        test::run_binary(folder.path(), {"-report", "-no3d", "-o", "flat.html", "quartz"});
    ASSERT_EQ(no3d.status, 0) << no3d.err;
    EXPECT_EQ(no3d.out + no3d.err, "");
    const std::string page = test::read_text_output(folder.file("quartz.html"));
    const std::string flat = test::read_text_output(folder.file("flat.html"));
    const std::string view = view_section(page);
    ASSERT_FALSE(view.empty());
    const std::size_t summary = page.find("<section id=\"summary\">");
    const std::size_t at = page.find(view);
    EXPECT_LT(summary, at);
    EXPECT_EQ(page.find("<section id=\"peaks\">"), at + view.size());
    EXPECT_EQ(page.substr(0, at) + page.substr(at + view.size()), flat);
    EXPECT_EQ(flat.find("view-3d"), std::string::npos);

    EXPECT_TRUE(view.starts_with("<section id=\"view-3d\">\n<h2>3D view</h2>\n"
                                 "<noscript><p>The 3D view needs JavaScript.</p></noscript>\n"));
    std::size_t scripts = 0;
    for (std::size_t s = view.find("<script"); s != std::string::npos;
         s = view.find("<script", s + 1)) {
        EXPECT_EQ(view.compare(s, 8, "<script>"), 0);
        ++scripts;
    }
    EXPECT_EQ(scripts, 2u);
    EXPECT_NE(view.find("drawn from a grid of 20 x 20 x 24. 9 atoms"), std::string::npos);
    EXPECT_NE(view.find("mean + <span id=\"view-3d-level-words\">3</span>&#963; in blue;"),
              std::string::npos);
    EXPECT_EQ(view.find("in red"), std::string::npos); // FCLC is no difference map
    EXPECT_NE(view.find(" * 3Dmol.js 2.5.5 (npm package 3dmol)"), std::string::npos);
    EXPECT_NE(view.find(" * \tTHIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND "
                        "CONTRIBUTORS "),
              std::string::npos);
    EXPECT_NE(view.find("/*! For license information please see 3Dmol-min.js.LICENSE.txt */"),
              std::string::npos);
    if (const auto tidy = test::tidy_check(page)) {
        EXPECT_EQ(tidy->status, 0) << tidy->messages;
        EXPECT_EQ(tidy->messages, "");
    }

    test::temp_folder tric;
    triclinic_scene().write_run(tric);
    ASSERT_EQ(test::run_binary(tric.path(), {"-report", "-delf", "tric"}).status, 0);
    const std::string difference = view_section(test::read_text_output(tric.file("tric.html")));
    EXPECT_NE(difference.find("&#963; in blue and at the mean &#8722; that in red; drawn from a "
                              "grid of 28 x 32 x 40. 3 atoms"),
              std::string::npos);
    EXPECT_NE(difference.find("\"difference\":true"), std::string::npos);
}

// A grid that the space group does not map onto itself has no whole cell to draw: the section
// says why, and the rest of the report is written as ever.
TEST(View3dRun, GridThatDoesNotFitTheGroupGivesANoteInPlaceOfTheView) {
    test::temp_folder folder;
    test::map_spec source;
    source.maptyp = "FOBS";
    source.nxyzi = {4, 4, 4};
    source.nxyzt = {4, 4, 4};
    source.sections =
        test::section_values(source.nxyzt, [](int i, int j, int k) { return float(i * j + k); });
    test::write_file(folder.file("odd.fobs"), test::build_map(source));
    std::vector<std::string> phase =
        test::phase_block(1, "odd", {8, 8, 8, 90, 90, 120}, {{"SI", 0.47, 0, 0.1667, 1, "SI1"}});
    phase.back() = phase.back().substr(0, 4) + "  SG SYM  P 32 2 1";
    test::write_file(folder.file("odd.exp"), test::build_exp(phase));
    const test::run_result run = test::run_binary(folder.path(), {"-report", "-fobs", "odd"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string page = test::read_text_output(folder.file("odd.html"));
    EXPECT_NE(page.find("<section id=\"view-3d\">\n<h2>3D view</h2>\n<p>No 3D view: Grid 4 x 4 "
                        "x 4 does not fit space group P 32 2 1.</p>\n</section>\n<section "
                        "id=\"peaks\">"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<section id=\"sections\">"), std::string::npos);
    if (const auto tidy = test::tidy_check(page)) {
        EXPECT_EQ(tidy->messages, "");
    }
}

TEST(View3dRun, HelpNamesTheOption) {
    test::temp_folder folder;
    const test::run_result help = test::run_binary(folder.path(), {"--help"});
    EXPECT_NE(help.out.find("\n-no3d        Leave the report's 3D view out.\n"), std::string::npos)
        << help.out;
}

// A cell of 96^3 points goes to the viewer as blocks of 2 steps, 49^3 points, and the page grows
// by less than 2.5 MB; a map that reaches half its cell says how many points are not drawn.
TEST(View3dRun, LargeCellIsAveragedAndThePageStaysSmall) {
    test::temp_folder folder;
    test::map_spec source;
    source.maptyp = "FOBS";
    source.nxyzi = {96, 96, 96};
    source.nxyzt = {96, 96, 48};
    source.sections = test::section_values(source.nxyzt, [](int i, int j, int k) {
        return float(std::sin(0.3 * i) * std::cos(0.2 * j) + 0.01 * k);
    });
    test::write_file(folder.file("big.fobs"), test::build_map(source));
    test::write_file(folder.file("big.exp"),
                     test::build_exp(test::phase_block(1, "big", {20, 20, 20, 90, 90, 90},
                                                       {{"O ", 0.25, 0.25, 0.25, 1, "O1"}})));
    ASSERT_EQ(test::run_binary(folder.path(), {"-report", "-fobs", "big"}).status, 0);
    ASSERT_EQ(
        test::run_binary(folder.path(), {"-report", "-no3d", "-fobs", "-o", "flat.html", "big"})
            .status,
        0);
    const std::string page = test::read_text_output(folder.file("big.html"));
    const std::string flat = test::read_text_output(folder.file("flat.html"));
    EXPECT_LT(page.size(), flat.size() + 2'500'000);
    const std::string view = view_section(page);
    EXPECT_NE(view.find("drawn from a grid of 96 x 96 x 96, every 2nd point averaged; the 442368 "
                        "of its 884736 points that the map does not reach are not drawn."),
              std::string::npos);
    EXPECT_NE(view.find("\"size\":[49,49,49]"), std::string::npos);
    // 49^3 values of 2 bytes in base64: 4 characters for each 3 bytes.
    const std::size_t values = view.find("\"values\":\"") + 10;
    EXPECT_EQ(view.find('"', values) - values, (2 * 49 * 49 * 49 + 2) / 3 * 4);
}

// The most a page holds for its view: a cell of 62^3 points (63^3 = 250047 handed to the viewer,
// with no averaging) and 1000 atoms in F m -3 m, up to 192 images each: the cube file lists some
// 190000, of which the first MAX_VIEW_ATOMS are drawn; the page still grows by less than 2.5 MB.
TEST(View3dRun, MostAPageHoldsIsUnder2Point5MegabytesMore) {
    test::temp_folder folder;
    test::map_spec source;
    source.maptyp = "FOBS";
    source.nxyzi = {62, 62, 62};
    source.nxyzt = {62, 62, 62};
    source.sections = test::section_values(source.nxyzt, [](int i, int j, int k) {
        return float(std::sin(0.7 * i) + std::sin(0.5 * j) * std::cos(0.3 * k));
    });
    test::write_file(folder.file("many.fobs"), test::build_map(source));
    std::vector<test::exp_atom> atoms;
    for (int n = 1; n <= 1000; ++n) {
        auto part = [n](double step) { return step * n - std::floor(step * n); };
        atoms.push_back(
            {"CL", part(0.618034), part(0.4142136), part(0.7320508), 1, "CL" + std::to_string(n)});
    }
    std::vector<std::string> phase = test::phase_block(1, "many", {30, 30, 30, 90, 90, 90}, atoms);
    phase.back() = phase.back().substr(0, 4) + "  SG SYM  F m 3 m";
    test::write_file(folder.file("many.exp"), test::build_exp(phase));
    ASSERT_EQ(test::run_binary(folder.path(), {"-report", "-fobs", "many"}).status, 0);
    ASSERT_EQ(
        test::run_binary(folder.path(), {"-report", "-no3d", "-fobs", "-o", "flat.html", "many"})
            .status,
        0);
    const std::string page = test::read_text_output(folder.file("many.html"));
    const std::string flat = test::read_text_output(folder.file("flat.html"));
    EXPECT_LT(page.size(), flat.size() + 2'500'000);
    const std::string view = view_section(page);
    EXPECT_NE(view.find("\"size\":[63,63,63]"), std::string::npos);
    ASSERT_EQ(test::run_binary(folder.path(), {"-cube", "-cell", "-fobs", "many"}).status, 0);
    const cube_contents cube = read_cube(folder.file("many.cube"));
    EXPECT_GT(cube.atoms.size(), 100000u);
    EXPECT_NE(view.find("drawn from a grid of 62 x 62 x 62. " + std::to_string(cube.atoms.size()) +
                        " atoms in the cell, the first 20000 drawn"),
              std::string::npos);
    const std::vector<double> drawn = view_atoms(page);
    ASSERT_EQ(drawn.size(), 4 * MAX_VIEW_ATOMS);
    for (const std::size_t n : {std::size_t{0}, std::size_t{12345}, MAX_VIEW_ATOMS - 1})
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(drawn[4 * n + 1 + c], cube.atoms[n].at[c], 6e-5) << n;
}

// --- Chromium --------------------------------------------------------------------------------

// The positions view_3d_check.py looks for, from the cube file: the atoms, every lattice
// translation of them by -1, 0 or 1 cell along each edge (the surface of the closing planes lies
// at the far edges), and the holes given in fractions of the cell along a, b and c.
std::string expected_json(const cube_contents& cube, const std::vector<test::frac3>& holes,
                          const std::vector<std::string>& labels) {
    // The cube's axes are the grid directions: sections (c here), rows (b), columns (a).
    const std::array<std::array<double, 3>, 3> cell = {cube.edges[2], cube.edges[1], cube.edges[0]};
    auto point = [](const std::array<double, 3>& p) {
        char text[128];
        std::snprintf(text, sizeof text, "[%.6f,%.6f,%.6f]", p[0], p[1], p[2]);
        return std::string(text);
    };
    std::string atoms, near, hole_list;
    auto append = [](std::string& list, const std::string& item) {
        if (!list.empty()) list += ',';
        list += item;
    };
    for (const cube_atom& atom : cube.atoms) {
        append(atoms, point(atom.at));
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) {
                    std::array<double, 3> p = atom.at;
                    for (std::size_t x = 0; x < 3; ++x)
                        p[x] += a * cell[0][x] + b * cell[1][x] + c * cell[2][x];
                    append(near, point(p));
                }
    }
    for (const test::frac3& f : holes) {
        std::array<double, 3> p{};
        for (std::size_t x = 0; x < 3; ++x)
            p[x] = f[0] * cell[0][x] + f[1] * cell[1][x] + f[2] * cell[2][x];
        append(hole_list, point(p));
    }
    std::string edges;
    for (const auto& edge : cell) append(edges, point(edge));
    std::string label_list;
    for (const std::string& label : labels) append(label_list, "\"" + label + "\"");
    return "{\"atoms\":[" + atoms + "],\"near\":[" + near + "],\"holes\":[" + hole_list +
           "],\"edges\":[" + edges + "],\"labels\":[" + label_list + "]}";
}

// Headless Chromium with WebGL draws the quartz view (hexagonal) and the triclinic difference
// map's: blue surface at every atom, red at the hole, none far from what it belongs to, the
// surfaces shrinking as the slider raises the level, the buttons turning a, b and c to the
// viewer, each atom's label on click and on hover, no console error and no request outside the
// page. The quartz screenshot is kept in the build folder (the README's picture).
TEST(View3dRun, ChromiumDrawsTheSurfacesAroundTheAtoms) {
    if (!test::have_program("chromium")) GTEST_SKIP() << "no chromium (Debian package chromium)";
    const std::string python = test::python_with({"PIL"});
    if (python.empty()) GTEST_SKIP() << "no python3 with PIL (Debian package python3-pil)";
    const struct {
        std::string name;
        std::vector<std::string> run;
        std::vector<test::frac3> holes;
        std::vector<std::string> labels;
    } cases[] = {{"quartz", {"quartz"}, {}, {"SI1", "O1"}},
                 {"tric", {"-delf", "tric"}, {triclinic_scene().hole}, {"S1", "C1", "CL1"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_folder folder;
        if (c.name == "quartz")
            copy_example(folder);
        else
            triclinic_scene().write_run(folder);
        std::vector<std::string> cube_run = c.run, report_run = c.run;
        cube_run.insert(cube_run.begin(), {"-cube", "-cell"});
        report_run.insert(report_run.begin(), "-report");
        ASSERT_EQ(test::run_binary(folder.path(), cube_run).status, 0);
        ASSERT_EQ(test::run_binary(folder.path(), report_run).status, 0);
        const cube_contents cube = read_cube(folder.file(c.name + ".cube"));
        test::write_file(folder.file("expected.json"), expected_json(cube, c.holes, c.labels));
        const std::string screenshot = folder.file(c.name + ".png");
        const std::string verdict = test::output_of(
            "timeout 300 " + python + " '" PELD_CHECKS_FOLDER "/view_3d_check.py' '" +
            folder.file(c.name + ".html") + "' '" + folder.file("expected.json") + "' '" +
            screenshot + "' 2>&1; echo status=$?");
        EXPECT_NE(verdict.find("status=0"), std::string::npos) << verdict;
        std::cout << verdict;
        if (fs::exists(screenshot))
            fs::copy_file(screenshot, PELD_BUILD_FOLDER "/view_3d_" + c.name + ".png",
                          fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace peld
