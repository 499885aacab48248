// The batch options beyond the conversion itself: the phase of the experiment file, the output's
// name, the warnings for what looks like a typo, --help and --version; and where the experiment
// file is found.
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "model/formats.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace peld {
namespace {

namespace fs = std::filesystem;

// Two phases: "quartz" with a = 4.9134, "halite" with a = 5.6402.
std::string two_phase_experiment() {
    auto records = test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120},
                                     {{"SI", 0.4697, 0, 0, 1, "SI1", 3}});
    const auto second = test::phase_block(2, "halite", {5.6402, 5.6402, 5.6402, 90, 90, 90},
                                          {{"NA", 0, 0, 0, 1, "NA1", 4}});
    records.insert(records.end(), second.begin(), second.end());
    return test::build_exp(records);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

const std::string QUARTZ_CELL =
    "Unit cell: 4.913400 4.913400 5.405200 90.000000 90.000000 120.000000";
const std::string HALITE_CELL =
    "Unit cell: 5.640200 5.640200 5.640200 90.000000 90.000000 90.000000";

// The first word of the map's phase text names the phase, in any case of the letters; when it
// names none of the two, phase 1 is taken with a word on standard error.
TEST(BatchPhase, ByNumberOrByTheMapsPhaseName) {
    const struct {
        const char* map_phase; // the phase text of the map's header
        std::vector<std::string> options;
        std::string cell;
        std::string err;
    } cases[] = {
        {"halite", {}, HALITE_CELL, ""},
        {"  halite map of 1998", {}, HALITE_CELL, ""}, // the first word, blanks before it skipped
        {"\thalite\n", {}, HALITE_CELL, ""},
        {"quartz", {}, QUARTZ_CELL, ""},
        {"Halite", {}, HALITE_CELL, ""},
        {"HALITE MAP", {}, HALITE_CELL, ""},
        {"QuArTz", {}, QUARTZ_CELL, ""},
        {"halites", {}, QUARTZ_CELL, "No phase of run1.exp is named halites; phase 1 is used.\n"},
        {"Hal", {}, QUARTZ_CELL, "No phase of run1.exp is named Hal; phase 1 is used.\n"},
        {"", {}, QUARTZ_CELL, "No phase of run1.exp is named (none); phase 1 is used.\n"},
        {" \t ", {}, QUARTZ_CELL, "No phase of run1.exp is named (none); phase 1 is used.\n"},
        {"halite", {"-phase", "1"}, QUARTZ_CELL, ""},
        {"quartz", {"-phase", " 2"}, HALITE_CELL, ""},
        {"sylvite", {"-phase", "2"}, HALITE_CELL, ""}, // -phase chooses: nothing to say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map_phase);
        test::temp_folder folder;
        test::map_spec source = test::numbered_map({2, 2, 1});
        source.phase = c.map_phase;
        test::write_file(folder.file("run1.fclc"), test::build_map(source));
        test::write_file(folder.file("run1.exp"), two_phase_experiment());
        std::vector<std::string> arguments = c.options;
        arguments.push_back("run1");
        if (arguments.size() < 2) arguments.insert(arguments.begin(), "-a");
        const test::run_result run = test::run_binary(folder.path(), arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(first_line(test::read_text_output(folder.file("run1.txt"))), c.cell);
    }
}

TEST(BatchPhase, NumberOutsideThePhasesEndsTheRun) {
    for (const std::string number : {"0", "3", "-1"}) {
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
        test::write_file(folder.file("run1.exp"), two_phase_experiment());
        const test::run_result run = test::run_binary(folder.path(), {"-phase", number, "run1"});
        EXPECT_EQ(run.status, 1) << number;
        EXPECT_EQ(run.err, "Phase " + number + " is not in the experiment file (1 - 2).\n");
        EXPECT_FALSE(fs::exists(folder.file("run1.txt")));
    }
    // A value that is no whole number is refused before any file is read, as -sigma refuses.
    for (const std::string value : {"x", "2.5", "1x", "99999999999"}) {
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
        test::write_file(folder.file("run1.exp"), two_phase_experiment());
        const test::run_result run = test::run_binary(folder.path(), {"-phase", value, "run1"});
        EXPECT_EQ(run.status, 1) << value;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Bad value " + value + " for -phase.\n");
        EXPECT_EQ(test::files_in(folder.path()), (std::set<std::string>{"run1.exp", "run1.fclc"}));
    }
    // Without phases there is nothing to choose: the zero cell, as without -phase.
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    const test::run_result run = test::run_binary(folder.path(), {"-phase", "3", "run1"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// A phase refined without atoms (NATOM 0, no atom record) before or between phases with atoms:
// every phase is there for the map to name and for -phase to take.
TEST(BatchPhase, APhaseWithoutAtomsHidesNoPhaseAfterIt) {
    struct phase {
        const char* name;
        std::array<double, 6> cell;
        std::vector<test::exp_atom> atoms;
        std::string dump_head; // the ASCII dump's cell and atom lines
    };
    const phase empty{"empty",
                      {5, 5, 5, 90, 90, 90},
                      {},
                      "Unit cell: 5.000000 5.000000 5.000000 90.000000 90.000000 90.000000\n"
                      "Number of atoms: 0\n"};
    const phase halite{"halite",
                       {5.6402, 5.6402, 5.6402, 90, 90, 90},
                       {{"NA", 0, 0, 0, 1, "NA1", 4}},
                       HALITE_CELL + "\nNumber of atoms: 1\n"
                                     "NA1         0.000000 0.000000 0.000000 1.000000\n"};
    const phase quartz{
        "quartz",
        {4.9134, 4.9134, 5.4052, 90, 90, 120},
        {{"SI", 0.4697, 0, 0, 1, "SI1", 3}, {"O", 0.4135, 0.2669, 0.1191, 1, "O1", 6}},
        QUARTZ_CELL + "\nNumber of atoms: 2\n"
                      "SI1         0.469700 0.000000 0.000000 1.000000\n"
                      "O1          0.413500 0.266900 0.119100 1.000000\n"};
    // NATOM 0 then atoms; 1, 0 and atoms; 2, 0 and 1.
    const std::vector<std::vector<const phase*>> layouts = {
        {&empty, &halite}, {&halite, &empty, &quartz}, {&quartz, &empty, &halite}};
    for (const auto& layout : layouts) {
        std::vector<std::string> records;
        for (std::size_t n = 0; n < layout.size(); ++n) {
            const auto block =
                test::phase_block(int(n + 1), layout[n]->name, layout[n]->cell, layout[n]->atoms);
            records.insert(records.end(), block.begin(), block.end());
        }
        for (std::size_t n = 0; n < layout.size(); ++n) {
            const phase& want = *layout[n];
            // The phase named by the map, and the same phase taken with -phase.
            for (const bool by_number : {false, true}) {
                SCOPED_TRACE(std::string(layout[0]->name) + " " + layout[1]->name + ": " +
                             want.name + (by_number ? " by number" : " by name"));
                test::temp_folder folder;
                test::map_spec source = test::numbered_map({2, 2, 1});
                source.phase = by_number ? "sylvite" : std::string(want.name);
                test::write_file(folder.file("run1.fclc"), test::build_map(source));
                test::write_file(folder.file("run1.exp"), test::build_exp(records));
                std::vector<std::string> arguments = {"-a", "run1"};
                if (by_number) arguments = {"-phase", std::to_string(n + 1), "run1"};
                const test::run_result run = test::run_binary(folder.path(), arguments);
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.out + run.err, "");
                const std::string dump = test::read_text_output(folder.file("run1.txt"));
                EXPECT_EQ(dump.substr(0, want.dump_head.size()), want.dump_head);
            }
        }
    }
}

// With one phase there is nothing to choose: it is taken whatever the map names, without a word.
TEST(BatchPhase, OnePhaseIsTakenWithoutAWord) {
    for (const char* map_phase : {"halite", "QUARTZ", ""}) {
        SCOPED_TRACE(map_phase);
        test::temp_folder folder;
        test::map_spec source = test::numbered_map({2, 2, 1});
        source.phase = map_phase;
        test::write_file(folder.file("run1.fclc"), test::build_map(source));
        test::write_file(
            folder.file("run1.exp"),
            test::build_exp(test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120},
                                              {{"SI", 0.4697, 0, 0, 1, "SI1", 3}})));
        const test::run_result run = test::run_binary(folder.path(), {"-a", "run1"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(first_line(test::read_text_output(folder.file("run1.txt"))), QUARTZ_CELL);
    }
}

// A real experiment file of two phases, "a-Si3N4" and "b-Si3N4 contaminant", with maps whose
// headers name the phase in capitals, as GSAS writes them. It is copied under the first name
// tried, the one the messages give on every system.
TEST(BatchPhase, TheMapsPhaseOfARealExperimentFile) {
    const fs::path exp = fs::path(PELD_SHARED_DATA) / "exp" / "A_SI3N4X.EXP";
    if (!fs::exists(exp)) GTEST_SKIP() << "no " << exp;
    const struct {
        const char* map_phase;
        std::string cell;
        std::string err;
    } cases[] = {
        {"B-SI3N4 CONTAMINANT",
         "Unit cell: 7.601730 7.601730 2.906304 90.000000 90.000000 120.000000", ""},
        {"A-SI3N4", "Unit cell: 7.753888 7.753888 5.620424 90.000000 90.000000 120.000000", ""},
        {"C-SI3N4", "Unit cell: 7.753888 7.753888 5.620424 90.000000 90.000000 120.000000",
         "No phase of A_SI3N4X.exp is named C-SI3N4; phase 1 is used.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map_phase);
        test::temp_folder folder;
        fs::copy_file(exp, folder.path() / "A_SI3N4X.exp");
        test::map_spec source = test::numbered_map({2, 2, 1});
        source.phase = c.map_phase;
        test::write_file(folder.file("A_SI3N4X.FCLC"), test::build_map(source));
        const test::run_result run = test::run_binary(folder.path(), {"-a", "A_SI3N4X"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(first_line(test::read_text_output(folder.file("A_SI3N4X.txt"))), c.cell);
    }
}

// Without an experiment file, or with one that holds no phase, every output is written (or
// refused) as with the zero cell, and the run says why the cell is zero first.
TEST(BatchExperimentFile, MissingOrWithoutPhasesIsNamedForEveryOutput) {
    const struct {
        const char* what;
        const char* exp_file; // nullptr: none
        std::string err;
    } cases[] = {
        {"missing", nullptr, "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n"},
        {"without phases", "run1.exp",
         "No phase in run1.exp; the cell is zero and there are no atoms.\n"},
    };
    for (const auto& c : cases) {
        for (const format_row& format : FORMATS) {
            SCOPED_TRACE(std::string(c.what) + " " + std::string(format.spellings[0]));
            test::temp_folder folder;
            test::write_file(folder.file("run1.fclc"),
                             test::build_map(test::numbered_map({2, 2, 1})));
            if (c.exp_file)
                test::write_file(folder.file(c.exp_file),
                                 test::build_exp({"     GSAS EXPERIMENT FILE", "EXPR  NPHAS  0"}));
            const test::run_result run =
                test::run_binary(folder.path(), {std::string(format.spellings[0]), "run1"});
            EXPECT_EQ(run.err, c.err);
            const std::string output = folder.file("run1" + std::string(format.extension));
            if (format.needs_cell) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, "Error: Bad unit cell volume: vol^2 = 0.000000\n"
                                   "Unit cell params have not been read correctly.\n"
                                   "You can still output in ASCII format.\n");
                EXPECT_FALSE(fs::exists(output));
            } else {
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.out, "");
                EXPECT_TRUE(fs::exists(output));
            }
        }
    }
}

// A map found under its lower-case name has its experiment file beside it under the same case.
TEST(BatchExperimentFile, FoundUnderTheLowerCaseName) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    test::write_file(folder.file("run1.exp"), two_phase_experiment());
    const test::run_result run = test::run_binary(folder.path(), {"-a", "RUN1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_line(test::read_text_output(folder.file("RUN1.txt"))), QUARTZ_CELL);
}

TEST(BatchOutputName, OptionNamesTheOutput) {
    test::temp_folder folder;
    fs::create_directory(folder.path() / "out");
    test::write_file(folder.file("run1.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    const test::run_result run = test::run_binary(folder.path(), {"-o", "out/m.bin", "-w", "run1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n");
    EXPECT_EQ(test::read_file(folder.file("out/m.bin")).size(), 76u + 16u + 4u);
    EXPECT_FALSE(fs::exists(folder.file("run1.map")));
}

// Warnings on standard error, the exit status as it would be without them; there is no
// experiment file, and the run says that last.
TEST(BatchWarnings, TyposAreNamed) {
    const struct {
        std::vector<std::string> arguments;
        std::string err;
        const char* output;
    } cases[] = {
        {{"-wingz", "run1"}, "Ignoring unknown option -wingz.\n", "run1.txt"},
        {{"-CCP4", "-h", "run1"},
         "Ignoring unknown option -CCP4.\nIgnoring unknown option -h.\n",
         "run1.txt"},
        {{"-ascii", "2", "run1"}, "Scale run1 is not a number.\n", "run1.txt"}, // scale forgotten
        {{"-ascii", "2", "quartz", "run1"}, "Scale quartz is not a number.\n", "run1.txt"},
        {{"-ascii", "2", "1,5", "run1"}, "Scale 1,5 is not a number.\n", "run1.txt"},
        {{"-ascii", "-2", "-.25", "run1"}, "", "run1.txt"}, // values, and numbers
        {{"-a", "1", "5.", "-a", "1", "+.25", "-a", "1", "2e3", "run1"}, "", "run1.txt"},
        {{"-ascii", "2", "x", "-wingx", "run1"}, "", "run1.map"}, // the output is no dump
        {{"-o", "-odd", "-w", "run1"}, "", "-odd"},               // a value is no option
        {{"-o", "run1"}, "Option -o needs a value; ignored.\n", "run1.txt"},
        {{"-w", "-phase", "run1"}, "Option -phase needs a value; ignored.\n", "run1.map"},
        {{"-ascii", "run1"}, "", "run1.txt"}, // no numbers taken: nothing to say
        {{"-v", "-ccp4", "-w", "run1"}, "", "run1.map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.err);
        test::temp_folder folder;
        const std::string expnam = c.arguments.back();
        test::write_file(folder.file(expnam + ".fclc"),
                         test::build_map(test::numbered_map({2, 2, 1})));
        const test::run_result run = test::run_binary(folder.path(), c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  c.err + "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fs::exists(folder.file(c.output)));
    }
}

TEST(BatchHelp, HelpAndVersionAsTheOnlyArgument) {
    test::temp_folder folder;
    const test::run_result version = test::run_binary(folder.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "peld 1.3\n");
    EXPECT_EQ(version.err, "");

    const test::run_result help = test::run_binary(folder.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Command line options: peld [options] expnam\n"
                                     "-ascii # #.# Output expnam.txt ASCII file"));
    for (const char* line : {"\n-dpts        Input Fourier file format is DPTS.\n",
                             "\nis an error while reading command line. \n-ccp4 ", "\n-phase N ",
                             "\n-o NAME ", "\n--help ", "\n--version "})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_TRUE(help.out.ends_with(".\n"));
    EXPECT_EQ(help.out.find("\n\n"), std::string::npos);
}

// A map written on a big-endian workstation converts to the same bytes as its little-endian
// twin.
TEST(BatchByteOrder, BigEndianMapConvertsAsItsTwin) {
    for (const char* option : {"-wingx", "-ascii"}) {
        std::string outputs[2];
        for (const bool big : {false, true}) {
            test::temp_folder folder;
            test::map_spec source = test::numbered_map({3, 2, 2}, 2, 140);
            source.big_endian = big;
            test::write_file(folder.file("run1.fclc"), test::build_map(source));
            const test::run_result run = test::run_binary(folder.path(), {option, "run1"});
            EXPECT_EQ(run.status, 0) << run.err;
            outputs[big] = test::read_file(
                folder.file(std::string(option) == "-wingx" ? "run1.map" : "run1.txt"));
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_EQ(outputs[0], outputs[1]) << option;
    }
}

} // namespace
} // namespace peld
