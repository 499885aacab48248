// The batch command line: every example command line and the settings it gives.
#include "driver/command_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace peld {
namespace {

struct command_case {
    std::vector<std::string> arguments; // after the program name
    std::string expnam, map_type, output_type;
    std::int32_t precision;
    double scale;
};

TEST(CommandLine, GivesTheSettingsOfEachExample) {
    const command_case cases[] = {
        {{"-v", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-fobs", "run1.exp"}, "run1.exp", "FOBS", "ASCII", 0, 1.0},
        {{"-ascii", "2", "120.56", "run1"}, "run1", "FCLC", "ASCII", 2, 120.56},
        {{"-a", "2", "120.56", "run1"}, "run1", "FCLC", "ASCII", 2, 120.56},
        {{"-ascii", "9", "2.5", "run1"}, "run1", "FCLC", "ASCII", 0, 2.5},
        {{"-ascii", "-1", "2.5", "run1"}, "run1", "FCLC", "ASCII", 0, 2.5},
        {{"-ascii", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-ascii", "3", "run1"}, "run1", "FCLC", "ASCII", 3, 0.0}, // scale read from "run1"
        {{"-ascii", "2", "1.5", "-wingx", "run1"}, "run1", "FCLC", "WINGX", 2, 1.5},
        {{"-wingx", "-ascii", "2", "1.5", "run1"}, "run1", "FCLC", "ASCII", 2, 1.5},
        {{"-ascii", "2", "1.5", "-a", "4", "-3e2", "run1"}, "run1", "FCLC", "ASCII", 4, -300.0},
        {{"-delf", "-fobs", "run1"}, "run1", "FOBS", "ASCII", 0, 1.0},
        {{"-WINGX", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-asc", "--xd", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-wingx", "-delf"}, "-delf", "FCLC", "WINGX", 0, 1.0}, // the last argument is the name
        {{"-w", "-m", "run1"}, "run1", "FCLC", "MARCH", 0, 1.0},
        {{"-m", "-x", "run1"}, "run1", "FCLC", "XD", 0, 1.0},
        {{"-xd", "-w", "run1"}, "run1", "FCLC", "WINGX", 0, 1.0},
        {{"-nfdf", "-ptsn", "-dpts", "-x", "run1"}, "run1", "DPTS", "XD", 0, 1.0},
        {{"-fclc", "-nfdf", "run1"}, "run1", "NFDF", "ASCII", 0, 1.0},
        {{"-ptsn", "run1"}, "run1", "PTSN", "ASCII", 0, 1.0},
        // Numbers as the C library reads a leading number: the rest of the text is ignored.
        {{"-ascii", "2.7", " 1.5e1x", "run1"}, "run1", "FCLC", "ASCII", 2, 15.0},
        {{"-ascii", "+3", "-.5", "run1"}, "run1", "FCLC", "ASCII", 3, -0.5},
        {{"-ascii", "x", "y", "run1"}, "run1", "FCLC", "ASCII", 0, 0.0},
        {{"-ascii", "99999999999", "1e", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-ascii", "5", "inf", "run1"}, "run1", "FCLC", "ASCII", 5, 0.0}, // decimal form only
        {{"-ascii", "1", "1e999", "run1"}, "run1", "FCLC", "ASCII", 1, HUGE_VAL},
        // The CCP4 map: one spelling, in batch runs only.
        {{"-ccp4", "run1"}, "run1", "FCLC", "CCP4", 0, 1.0},
        {{"-ccp4", "-fobs", "run1"}, "run1", "FOBS", "CCP4", 0, 1.0},
        {{"-ccp4", "-wingx", "run1"}, "run1", "FCLC", "WINGX", 0, 1.0},
        {{"-ascii", "2", "1.5", "-ccp4", "run1"}, "run1", "FCLC", "CCP4", 2, 1.5},
        {{"-ccp4", "-ascii", "2", "1.5", "run1"}, "run1", "FCLC", "ASCII", 2, 1.5},
        {{"-CCP4", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-c", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        {{"-wingx", "-ccp4"}, "-ccp4", "FCLC", "WINGX", 0, 1.0},
        // The peak table: one spelling, batch only, the last output option wins.
        {{"-peaks", "-delf", "run1"}, "run1", "DELF", "PEAKS", 0, 1.0},
        {{"-peaks", "-ccp4", "run1"}, "run1", "FCLC", "CCP4", 0, 1.0},
        {{"-ascii", "2", "1.5", "-peaks", "run1"}, "run1", "FCLC", "PEAKS", 2, 1.5},
        {{"-peak", "-PEAKS", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
        // The report: one spelling, batch only, the last output option wins.
        {{"-report", "-delf", "run1"}, "run1", "DELF", "REPORT", 0, 1.0},
        {{"-report", "-peaks", "run1"}, "run1", "FCLC", "PEAKS", 0, 1.0},
        {{"-peaks", "-levels", "2", "-report", "run1"}, "run1", "FCLC", "REPORT", 0, 1.0},
        {{"-REPORT", "-html", "run1"}, "run1", "FCLC", "ASCII", 0, 1.0},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments) line += argument + " ";
        const run_settings s = parse_command_line(c.arguments);
        EXPECT_TRUE(s.batch) << line;
        EXPECT_FALSE(s.verbose) << line;
        EXPECT_EQ(s.expnam, c.expnam) << line;
        EXPECT_EQ(map_type_name(s.map_type), c.map_type) << line;
        EXPECT_EQ(format_info(s.output).menu_word, c.output_type) << line;
        EXPECT_EQ(s.options.ascii.precision, c.precision) << line;
        EXPECT_EQ(s.options.ascii.scale, c.scale) << line;
    }
}

// -ascii third from the end takes the experiment name for its scale, at any length of the line;
// 65 and 129 arguments put the name's mark at the start of a new 64-bit word of marks.
TEST(CommandLine, AsciiTakesTheNameForItsScaleOnLinesOfAnyLength) {
    for (const std::size_t count : {3u, 63u, 64u, 65u, 66u, 129u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> arguments(count - 3, "x");
        arguments.insert(arguments.end(), {"-ascii", "2", "quartz"});
        const run_settings s = parse_command_line(arguments);
        EXPECT_EQ(s.expnam, "quartz");
        EXPECT_EQ(s.output, output_format::ascii);
        EXPECT_EQ(s.options.ascii.precision, 2);
        EXPECT_EQ(s.options.ascii.scale, 0.0);
        EXPECT_EQ(s.warnings, std::vector<std::string>{"Scale quartz is not a number.\n"});
    }
}

TEST(CommandLine, ReadsThePeakOptions) {
    const struct {
        std::vector<std::string> arguments;
        double sigma;
        std::int32_t npeaks;
        std::string bad_value; // empty: none
    } cases[] = {
        {{"-peaks", "run1"}, 3.0, 50, ""},
        {{"-sigma", "2.5", "-npeaks", "12", "-peaks", "run1"}, 2.5, 12, ""},
        {{"-sigma", " .5e1", "-npeaks", " +7", "run1"}, 5.0, 7, ""}, // blanks before are skipped
        {{"-npeaks", "99999999999", "run1"}, 3.0, 2147483647, ""},   // saturated, still positive
        {{"-sigma", "2", "-sigma", "4", "run1"}, 4.0, 50, ""},       // the last one wins
        {{"-sigma", "0", "run1"}, 3.0, 50, "Bad value 0 for -sigma.\n"},
        {{"-sigma", "0x10", "run1"}, 3.0, 50, "Bad value 0x10 for -sigma.\n"},
        {{"-sigma", "nan", "run1"}, 3.0, 50, "Bad value nan for -sigma.\n"},
        {{"-npeaks", "1e2", "run1"}, 3.0, 50, "Bad value 1e2 for -npeaks.\n"},
        {{"-npeaks", "-0", "-sigma", "-1", "run1"}, 3.0, 50, "Bad value -0 for -npeaks.\n"},
        {{"-sigma", "run1"}, 3.0, 50, ""}, // no value: a warning, not a refusal
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments) line += argument + " ";
        const run_settings s = parse_command_line(c.arguments);
        EXPECT_EQ(s.options.peaks.sigma, c.sigma) << line;
        EXPECT_EQ(s.options.peaks.npeaks, c.npeaks) << line;
        EXPECT_EQ(s.bad_value.value_or(""), c.bad_value) << line;
        EXPECT_EQ(s.expnam, "run1") << line;
    }
    EXPECT_EQ(format_info(parse_command_line({"-peaks", "run1"}).output).extension, ".pks");
}

// -phase takes a whole number, with blanks before it; one that names no phase of the file is
// left to the phase choice, anything else is refused as -sigma refuses its values.
TEST(CommandLine, ReadsThePhase) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::int32_t> phase;
        std::string bad_value; // empty: none
    } cases[] = {
        {{"-a", "run1"}, std::nullopt, ""},
        {{"-phase", "2", "run1"}, 2, ""},
        {{"-phase", " +3", "run1"}, 3, ""},
        {{"-phase", "0", "run1"}, 0, ""},
        {{"-phase", "-1", "run1"}, -1, ""},
        {{"-phase", "2147483647", "run1"}, 2147483647, ""},
        {{"-phase", "1", "-phase", "4", "run1"}, 4, ""},
        {{"-phase", "x", "run1"}, std::nullopt, "Bad value x for -phase.\n"},
        {{"-phase", "2.7", "run1"}, std::nullopt, "Bad value 2.7 for -phase.\n"},
        {{"-phase", "2x", "run1"}, std::nullopt, "Bad value 2x for -phase.\n"},
        {{"-phase", "1e1", "run1"}, std::nullopt, "Bad value 1e1 for -phase.\n"},
        {{"-phase", "", "run1"}, std::nullopt, "Bad value  for -phase.\n"},
        {{"-phase", "99999999999", "run1"}, std::nullopt, "Bad value 99999999999 for -phase.\n"},
        {{"-phase", "x", "-sigma", "0", "run1"}, std::nullopt, "Bad value x for -phase.\n"},
        {{"-sigma", "0", "-phase", "x", "run1"}, std::nullopt, "Bad value 0 for -sigma.\n"},
        {{"-phase", "run1"}, std::nullopt, ""}, // no value: a warning, not a refusal
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments) line += argument + " ";
        const run_settings s = parse_command_line(c.arguments);
        EXPECT_EQ(s.phase, c.phase) << line;
        EXPECT_EQ(s.bad_value.value_or(""), c.bad_value) << line;
        EXPECT_EQ(s.expnam, "run1") << line;
    }
}

// -levels is read as -sigma is: a positive number, with blanks before it, or the run is refused.
TEST(CommandLine, ReadsTheLevelStep) {
    const struct {
        std::vector<std::string> arguments;
        double levels;
        std::string bad_value; // empty: none
    } cases[] = {
        {{"-report", "run1"}, 1.0, ""},
        {{"-levels", "2.5", "-report", "run1"}, 2.5, ""},
        {{"-levels", " .25e1", "run1"}, 2.5, ""},
        {{"-levels", "3", "-levels", "0.5", "run1"}, 0.5, ""},
        {{"-levels", "0", "run1"}, 1.0, "Bad value 0 for -levels.\n"},
        {{"-levels", "-2", "run1"}, 1.0, "Bad value -2 for -levels.\n"},
        {{"-levels", "2x", "run1"}, 1.0, "Bad value 2x for -levels.\n"},
        {{"-levels", "inf", "run1"}, 1.0, "Bad value inf for -levels.\n"},
        {{"-levels", "x", "-sigma", "0", "run1"}, 1.0, "Bad value x for -levels.\n"},
        {{"-sigma", "0", "-levels", "x", "run1"}, 1.0, "Bad value 0 for -sigma.\n"},
        {{"-levels", "run1"}, 1.0, ""}, // no value: a warning, not a refusal
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments) line += argument + " ";
        const run_settings s = parse_command_line(c.arguments);
        EXPECT_EQ(s.options.level_step, c.levels) << line;
        EXPECT_EQ(s.bad_value.value_or(""), c.bad_value) << line;
        EXPECT_EQ(s.expnam, "run1") << line;
    }
    EXPECT_EQ(parse_command_line({"-levels", "run1"}).warnings,
              std::vector<std::string>{"Option -levels needs a value; ignored.\n"});
    EXPECT_EQ(format_info(parse_command_line({"-report", "run1"}).output).extension, ".html");
}

TEST(CommandLine, CutsTheNameAtTheFirstDotOfItsLastComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"run1", "run1"},
        {"run1.exp", "run1"},
        {"Run1.fclc.old", "Run1"},
        {"./run1", "./run1"},
        {"maps.d/run1", "maps.d/run1"},
        {"maps.d/Run1.exp", "maps.d/Run1"},
        {"../up/run1.", "../up/run1"},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(normalise_expnam(typed), expected) << typed;
}

} // namespace
} // namespace peld
