// The peak table, expnam.pks: its text for a map small enough to work out by hand, the -peaks,
// -sigma and -npeaks options through the built program, the bundled example read as a user's
// script reads it, and the statistics checked by numpy and by gemmi.
#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "python_tools.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"
#include "tiny_run.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace peld {
namespace {

namespace fs = std::filesystem;

// A DELF map over a whole cubic cell of 8 A, 4 points each way, 0 but at four points: at
// (1, 1, 1) 8 with 4 before it and 2 after it across, and a hole of -6 at (3, 2, 0).
//
// Worked by hand for test::tiny_delf(): 64 points summing to 8, mean 0.125; squares 64 + 16 + 4 +
// 36 = 120, so sigma = sqrt((120 - 64 x 0.125^2) / 64) = sqrt(1.859375) = 1.36359, and 3 sigma from
// the mean 4.21577 and -3.96577. The peak is the maximum of the grid's series (see TINY_PEAK).
// The atom O1 at (1/4, 1/4, 1/4) is (4, 2, -2) A, sqrt(24) = 4.8990 A, from the hole (half a cell
// along a either way), which is the series' minimum at its grid point: the series is the grid's
// kernel about that point, the peak's row adding nothing there.
const std::string TINY_HEADER = "# peld peak table\n"
                                "# map file: tiny.delf\n"
                                "# map type: DELF\n"
                                "# title: test title\n"
                                "# phase: test phase\n"
                                "# space group: P 1 (number 1), 1 operation\n"
                                "# cell: a 8.000000 b 8.000000 c 8.000000 alpha 90.0000 beta "
                                "90.0000 gamma 90.0000\n"
                                "# grid: divisions a 4 b 4 c 4; points across 4 (a) down 4 (b) "
                                "sections 4 (c)\n"
                                "# region: x 0.00000 to 0.75000 y 0.00000 to 0.75000 z 0.00000 "
                                "to 0.75000\n"
                                "# distinct points: 64\n"
                                "# minimum: -6.00000\n"
                                "# maximum: 8.00000\n"
                                "# mean: 0.12500\n"
                                "# sigma: 1.36359\n"
                                "# threshold: 3 sigma from the mean\n";

const std::string TINY_COLUMNS =
    "# number sign      height  sigmas         x         y         z    cart_x    cart_y    "
    "cart_z atom       distance mult mark\n";

// The map fills its P 1 cell, so the peak is the maximum of the series of its 4 x 4 x 4 grid.
// Along b and c that series is the grid's own kernel, whose maximum is at the grid point
// (j = k = 1, where the hole adds nothing), and along a it is the series through 4, 8, 2, 0:
// 3.5 + cos(pi x / 2) + 4 sin(pi x / 2) - cos(pi x) / 2 in grid steps, whose maximum is
// 8.0829493 at x = 0.8943885 (Newton's method by hand): 0.2235971 of the cell, 1.7887771 A,
// 0.2112229 A from O1; (8.0829493 - 0.125) / 1.36359 = 5.836 sigmas.
const std::string TINY_PEAK = "       1    +     8.08295    5.84   0.22360   0.25000   0.25000 "
                              "   1.7888    2.0000    2.0000 O1           0.2112    1 at_atom\n";
const std::string TINY_HOLE = "       2    -    -6.00000   -4.49   0.75000   0.50000   0.00000 "
                              "   6.0000    4.0000    0.0000 O1           4.8990    1 -\n";

std::string tiny_table(const std::string& maxima, const std::string& minima) {
    return TINY_HEADER + maxima + minima + TINY_COLUMNS;
}

writer_options peak_options_for(const std::string& map_file, peak_options search = {}) {
    writer_options options;
    options.peaks = search;
    options.map_file = map_file;
    return options;
}

TEST(PeakTable, OfATinyDifferenceMapByHand) {
    const std::string text =
        test::written(output_format::peaks, test::map_from_spec(test::tiny_delf()),
                      test::tiny_model(), peak_options_for("tiny.delf"));
    EXPECT_EQ(text, tiny_table("# maxima: 1 at or above 4.21577, at most 50 listed\n",
                               "# minima: 1 at or below -3.96577, at most 50 listed\n") +
                        TINY_PEAK + TINY_HOLE);
}

// Another map type has no holes listed; the threshold is as given.
TEST(PeakTable, ListsHolesOfDifferenceMapsOnly) {
    test::map_spec source = test::tiny_delf();
    source.maptyp = "FOBS";
    std::string text = test::written(output_format::peaks, test::map_from_spec(source),
                                     test::tiny_model(), peak_options_for("tiny.delf", {2.5, 7}));
    EXPECT_NE(text.find("# map type: FOBS\n"), std::string::npos);
    EXPECT_NE(text.find("# threshold: 2.5 sigma from the mean\n"
                        "# maxima: 1 at or above 3.53397, at most 7 listed\n"
                        "# minima: not searched in a map of type FOBS\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(TINY_COLUMNS + TINY_PEAK)) << text;
}

// The divisions and the region follow the cell axes a, b, c, the points the grid directions.
TEST(PeakTable, HeaderFollowsTheSectionDirection) {
    test::map_spec source = test::numbered_map({3, 2, 5}, 1);
    source.nxyzi = {10, 20, 8};
    source.nxyzo = {-2, 5, 4};
    const std::string text = test::written(output_format::peaks, test::map_from_spec(source),
                                           test::tiny_model(), peak_options_for("m.fclc"));
    // msect 1: across b, down c, sections a.
    EXPECT_NE(text.find("\n# grid: divisions a 8 b 10 c 20; points across 3 (b) down 2 (c) "
                        "sections 5 (a)\n# region: x 0.50000 to 1.00000 y -0.20000 to 0.00000 "
                        "z 0.25000 to 0.30000\n"),
              std::string::npos)
        << text;
}

TEST(PeakTable, NamesTheAtomInOneToken) {
    const struct {
        std::vector<std::string> labels; // of the phase's atoms; none: no atoms
        std::string atom, distance;
    } cases[] = {
        {{"O1        "}, "O1", "0.2112"},
        {{"O 1"}, "O_1", "0.2112"},
        {{"  "}, "atom1", "0.2112"},
        {{std::string("\0O1", 3)}, "atom1", "0.2112"}, // a label ends at a NUL
        {{}, "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atom);
        crystal_model model = test::model_with_cell(8, 8, 8, 90, 90, 90);
        for (const std::string& label : c.labels)
            test::add_atom(model, "O ", label, 0.25f, 0.25f, 0.25f, 1.0f);
        const std::string text =
            test::written(output_format::peaks, test::map_from_spec(test::tiny_delf()), model,
                          peak_options_for("tiny.delf", {3.0, 1}));
        std::istringstream rows(text);
        std::string row;
        while (std::getline(rows, row) && row.starts_with('#')) {
        }
        std::istringstream fields(row);
        std::vector<std::string> tokens;
        for (std::string t; fields >> t;) tokens.push_back(t);
        ASSERT_EQ(tokens.size(), 14u) << row;
        EXPECT_EQ(tokens[10], c.atom);
        EXPECT_EQ(tokens[11], c.distance);
        EXPECT_EQ(tokens[13], c.labels.empty() ? "-" : "at_atom");
    }
}

// --- through the program ---------------------------------------------------------------------

using test::write_tiny_run;

TEST(PeakTableRun, WritesExpnamPksWithTheOptionsGiven) {
    const struct {
        std::vector<std::string> arguments;
        const char* output;
        std::string rows;
        std::string counts;
    } cases[] = {
        {{"-peaks", "-delf", "tiny"},
         "tiny.pks",
         TINY_PEAK + TINY_HOLE,
         "# maxima: 1 at or above 4.21577, at most 50 listed\n"
         "# minima: 1 at or below -3.96577, at most 50 listed\n"},
        {{"-delf", "-sigma", "5", "-npeaks", " 9", "-o", "t.txt", "-peaks", "tiny"},
         "t.txt",
         TINY_PEAK,
         "# maxima: 1 at or above 6.94295, at most 9 listed\n"
         "# minima: 0 at or below -6.69295, at most 9 listed\n"},
        {{"-sigma", " 1e1", "-npeaks", "+3", "-delf", "-wingx", "-peaks", "tiny"},
         "tiny.pks",
         "",
         "# maxima: 0 at or above 13.76089, at most 3 listed\n"
         "# minima: 0 at or below -13.51089, at most 3 listed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        test::temp_folder folder;
        write_tiny_run(folder);
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        const std::string text = test::read_text_output(folder.file(c.output));
        EXPECT_TRUE(text.starts_with(TINY_HEADER.substr(0, TINY_HEADER.find("# threshold"))))
            << text;
        EXPECT_TRUE(text.ends_with(c.counts + TINY_COLUMNS + c.rows)) << text;
    }
}

// A refused value ends the run before any file is looked for: here there is none.
TEST(PeakTableRun, RefusesAValueThatIsNoPositiveNumber) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-peaks", "-sigma", "0", "run1"}, "Bad value 0 for -sigma.\n"},
        {{"-sigma", "-2", "-peaks", "run1"}, "Bad value -2 for -sigma.\n"},
        {{"-sigma", "x", "run1"}, "Bad value x for -sigma.\n"},
        {{"-sigma", "2.5x", "run1"}, "Bad value 2.5x for -sigma.\n"},
        {{"-sigma", "inf", "run1"}, "Bad value inf for -sigma.\n"},
        {{"-sigma", "1e999", "run1"}, "Bad value 1e999 for -sigma.\n"},
        {{"-sigma", "", "run1"}, "Bad value  for -sigma.\n"},
        {{"-npeaks", "0", "run1"}, "Bad value 0 for -npeaks.\n"},
        {{"-npeaks", "-5", "run1"}, "Bad value -5 for -npeaks.\n"},
        {{"-npeaks", "2.5", "run1"}, "Bad value 2.5 for -npeaks.\n"},
        {{"-npeaks", "7x", "run1"}, "Bad value 7x for -npeaks.\n"},
        {{"-npeaks", "7 ", "run1"}, "Bad value 7  for -npeaks.\n"},
        {{"-npeaks", "ten", "-sigma", "0", "run1"}, "Bad value ten for -npeaks.\n"},
        // The warnings come first, then the refusal.
        {{"-peeks", "-npeaks", "0", "run1"},
         "Ignoring unknown option -peeks.\nBad value 0 for -npeaks.\n"},
    };
    for (const auto& [arguments, err] : cases) {
        SCOPED_TRACE(err);
        test::temp_folder folder;
        const test::run_result run = test::run_binary(folder.path(), arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST(PeakTableRun, OptionsWithoutAValueAreIgnored) {
    for (const char* option : {"-sigma", "-npeaks"}) {
        test::temp_folder folder;
        write_tiny_run(folder);
        const test::run_result run =
            test::run_binary(folder.path(), {"-delf", "-peaks", option, "tiny"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, std::string("Option ") + option + " needs a value; ignored.\n");
        EXPECT_TRUE(test::read_text_output(folder.file("tiny.pks")).ends_with(TINY_HOLE));
    }
}

TEST(PeakTableRun, HelpNamesTheOptions) {
    test::temp_folder folder;
    const test::run_result help = test::run_binary(folder.path(), {"--help"});
    for (const char* line :
         {"\n-peaks       Output expnam.pks table of the map's peaks and holes.\n",
          "\n-sigma X     List peaks X sigma from the mean or more (default 3).\n",
          "\n-npeaks N    List at most N maxima and N minima (default 50).\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

// --- a difference map ---------------------------------------------------------------------------

struct table_row {
    std::vector<std::string> fields;
};

// Every line that does not start with '#' is a peak; its fields are blank-separated.
std::vector<table_row> rows_of(const std::string& text) {
    std::vector<table_row> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('#')) continue;
        std::istringstream fields(line);
        table_row row;
        for (std::string field; fields >> field;) row.fields.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// One positive and one negative Gaussian in a monoclinic cell, on a grid over the whole cell and
// its first planes again (sections along b): a peak and a hole, with their signs, each once.
TEST(PeakTableRun, DifferenceMapHasAPeakAndAHole) {
    const test::cell_metric metric(6.5, 7.5, 8.5, 90, 103, 90);
    const std::vector<test::gaussian_peak> placed = {{{0.31, 0.22, 0.64}, 5.0},
                                                     {{0.72, 0.65, 0.13}, -4.0}};
    const test::gaussian_density density(metric, 0.5, placed,
                                         {{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}});
    test::map_spec source;
    source.maptyp = "DELF";
    source.msect = 2; // across c, down a, sections b
    source.nxyzi = {40, 32, 36};
    source.nxyzt = {41, 33, 37};
    source = test::sampled_map(source, density);
    test::temp_folder folder;
    test::write_file(folder.file("d.delf"), test::build_map(source));
    test::write_file(folder.file("d.exp"),
                     test::build_exp(test::phase_block(1, "d", {6.5, 7.5, 8.5, 90, 103, 90},
                                                       {{"O ", 0.31, 0.22, 0.64, 1, "O1"}})));
    const test::run_result run = test::run_binary(folder.path(), {"-delf", "-peaks", "d"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<table_row> rows = rows_of(test::read_text_output(folder.file("d.pks")));
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        const std::vector<std::string>& f = rows[n].fields;
        ASSERT_EQ(f.size(), 14u);
        EXPECT_EQ(f[1], n == 0 ? "+" : "-");
        const double height = std::stod(f[2]);
        EXPECT_NEAR(height, density(placed[n].centre), 0.05 * std::fabs(placed[n].height));
        const test::frac3 at = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6])};
        EXPECT_LT(metric.distance(at, placed[n].centre), 0.05) << n;
        EXPECT_EQ(f[10], "O1");
        EXPECT_EQ(f[13], n == 0 ? "at_atom" : "-");
    }
}

// The experiment file's records of one phase and its space group.
std::string experiment_with_space_group(const std::array<double, 6>& cell,
                                        const std::vector<test::exp_atom>& atoms,
                                        const std::string& symbol) {
    std::vector<std::string> records = test::phase_records(1, "sg", cell, atoms);
    records.push_back("CRS1  CELVOL        100.000          0.010");
    records.push_back("CRS1  SG SYM  " + symbol);
    return test::build_exp(records);
}

// The P 1 21/c 1 scene of the search's tests through the program, the space group from the
// experiment file: every Gaussian above the threshold once, where it is, as high as it is, with
// its multiplicity, and nothing else.
TEST(PeakTableRun, FindsTheGaussiansOfP21cFromTheExperimentFile) {
    const test::p21c_scene scene;
    test::temp_folder folder;
    test::write_file(folder.file("sg.fclc"), test::build_map(scene.source));
    test::write_file(folder.file("sg.exp"),
                     experiment_with_space_group({7, 8, 9, 90, 100, 90},
                                                 {{"C ", 0.31, 0.12, 0.27, 1, "C1"}}, "P 21/c"));
    const test::run_result run = test::run_binary(folder.path(), {"-peaks", "sg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string text = test::read_text_output(folder.file("sg.pks"));
    EXPECT_NE(text.find("\n# space group: P 21/c (P 1 21/c 1, number 14), 4 operations\n"),
              std::string::npos)
        << text;
    const std::vector<table_row> rows = rows_of(text);
    std::vector<bool> seen(scene.placed.size(), false);
    for (const table_row& row : rows) {
        const std::vector<std::string>& f = row.fields;
        ASSERT_EQ(f.size(), 14u);
        SCOPED_TRACE(f[0]);
        const test::frac3 at = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6])};
        const std::size_t which = scene.gaussian_at(at);
        ASSERT_LT(which, scene.placed.size()) << "a peak where no Gaussian is";
        EXPECT_FALSE(seen[which]) << "listed twice";
        seen[which] = true;
        const double expected = scene.density(scene.placed[which].centre);
        EXPECT_NEAR(std::stod(f[2]), expected, 0.05 * expected);
        EXPECT_EQ(f[12], std::to_string(scene.placed[which].multiplicity));
    }
    // All but the weak one.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 6);
    EXPECT_FALSE(seen.back());
}

// A symbol that the tables cannot read: said once on standard error, and P 1 used.
TEST(PeakTableRun, UnknownSpaceGroupIsSaidAndP1Used) {
    test::temp_folder folder;
    test::write_file(folder.file("tiny.delf"), test::build_map(test::tiny_delf()));
    test::write_file(folder.file("tiny.exp"),
                     experiment_with_space_group({8, 8, 8, 90, 90, 90},
                                                 {{"O ", 0.25, 0.25, 0.25, 1, "O1"}}, "Q 9 z"));
    const test::run_result run = test::run_binary(folder.path(), {"-delf", "-peaks", "tiny"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Space group Q 9 z not recognised; P 1 is used.\n");
    const std::string text = test::read_text_output(folder.file("tiny.pks"));
    EXPECT_NE(text.find("\n# space group: P 1 (number 1), 1 operation\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(TINY_PEAK + TINY_HOLE));
}

// --- the example, read as a script reads the table ---------------------------------------------

// The example's density is Gaussians at its atoms and their images in P 32 2 1: its highest
// peaks are the sites of Si (3 in the cell, 14 electrons) and O (6, 8 electrons), each listed
// once at its atom, and nothing else reaches 3 sigma.
TEST(PeakTableRun, ExampleHighestPeaksAreItsAtoms) {
    test::temp_folder folder;
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        fs::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
    const test::run_result run = test::run_binary(folder.path(), {"-peaks", "quartz"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::vector<table_row> rows = rows_of(test::read_text_output(folder.file("quartz.pks")));
    const struct {
        const char* label;
        double electrons;
        const char* multiplicity;
    } sites[] = {{"SI1", 14.0, "3"}, {"O1", 8.0, "6"}};
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(sites[n].label);
        const std::vector<std::string>& f = rows[n].fields;
        ASSERT_EQ(f.size(), 14u);
        EXPECT_EQ(f[0], std::to_string(n + 1));
        EXPECT_EQ(f[1], "+");
        EXPECT_NEAR(std::stod(f[2]), sites[n].electrons, 0.07 * sites[n].electrons);
        EXPECT_EQ(f[10], sites[n].label);
        EXPECT_LT(std::stod(f[11]), 0.05);
        EXPECT_EQ(f[12], sites[n].multiplicity);
        EXPECT_EQ(f[13], "at_atom");
    }
}

// --- the statistics, checked by numpy and gemmi ------------------------------------------------

struct statistics_case {
    const char* what;
    std::int32_t msect;
    std::array<std::int32_t, 3> nxyzi, nxyzt;
    bool with_gemmi; // no point repeated: the CCP4 file's statistics are those of the table
};

TEST(PeakTableRun, StatisticsAreThoseOfNumpyAndGemmi) {
    const std::string python = test::python_with({"numpy"});
    if (python.empty()) GTEST_SKIP() << "no python3 with numpy";
    const std::string gemmi_program = test::gemmi_program();
    const bool gemmi = !gemmi_program.empty();
    const statistics_case cases[] = {
        {"the first plane again every way", 3, {6, 5, 4}, {7, 6, 5}, false},
        {"more than a cell down", 2, {5, 3, 6}, {4, 8, 6}, false},
        {"no repeats", 1, {9, 8, 7}, {5, 6, 7}, true},
    };
    for (const statistics_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::temp_folder folder;
        test::map_spec source;
        source.maptyp = "FOBS";
        source.msect = c.msect;
        source.nxyzi = c.nxyzi;
        source.nxyzt = c.nxyzt;
        // Far from zero, so the mean and the deviation are not the same few digits.
        source.sections = test::section_values(c.nxyzt, [](int i, int j, int k) {
            return static_cast<float>(250.0 + 37.0 * std::sin(1.7 * i + 0.9 * j * j + 2.3 * k));
        });
        test::write_file(folder.file("m.fobs"), test::build_map(source));
        test::write_file(folder.file("m.exp"),
                         test::build_exp(test::phase_block(1, "m", {7.5, 8.5, 9.5, 90, 95, 90},
                                                           {{"C ", 0.1, 0.2, 0.3, 1, "C1"}})));
        std::ofstream values(folder.file("values.f32"), std::ios::binary);
        for (const std::vector<float>& section : source.sections)
            for (const float v : section) {
                const auto word = std::bit_cast<std::uint32_t>(v);
                const char bytes[4] = {
                    static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                    static_cast<char>((word >> 16) & 0xFF), static_cast<char>(word >> 24)};
                values.write(bytes, 4);
            }
        values.close();
        for (const char* option : {"-peaks", "-ccp4"}) {
            const test::run_result run = test::run_binary(folder.path(), {"-fobs", option, "m"});
            ASSERT_EQ(run.status, 0) << option << ": " << run.out << run.err;
        }
        const auto distinct = [&](std::size_t d) {
            return std::to_string(std::min(c.nxyzt[d], c.nxyzi[d]));
        };
        std::string command = python + " '" PELD_CHECKS_FOLDER "/peak_table_check.py' '" +
                              folder.file("m.pks") + "' '" + folder.file("values.f32") + "' " +
                              std::to_string(c.nxyzt[2]) + ' ' + std::to_string(c.nxyzt[1]) + ' ' +
                              std::to_string(c.nxyzt[0]) + ' ' + distinct(2) + ' ' + distinct(1) +
                              ' ' + distinct(0);
        if (c.with_gemmi && gemmi) command += " '" + folder.file("m.ccp4") + "' " + gemmi_program;
        command += " > '" + folder.file("check.txt") + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file(folder.file("check.txt"));
        test::expect_valid_mrc({folder.file("m.ccp4")});
    }
    if (!gemmi) GTEST_SKIP() << "no gemmi program (Debian package gemmi): numpy checked alone";
}

} // namespace
} // namespace peld
