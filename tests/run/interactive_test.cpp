// End-to-end runs of the built peld with the answers on standard input: all of standard output
// is compared byte for byte, and the ASCII dump it writes with the cell, atoms and values of the
// fixtures worked out by hand.
#include "dialogue_texts.hpp"
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace peld {
namespace {

using namespace test::dialogue_texts;

// A 2 x 2 map of one section: nxyzi 2 2 2, msect 3.
test::map_spec small_map() {
    test::map_spec source;
    // One section is stored while nxyzi counts two intervals along z. This makes the expected
    // steps depend on nxyzi: 5.4052 / 2 = 2.7026, where dividing by the number of sections would
    // give 5.4052.
    source.nxyzt = {2, 2, 1};
    // The values run across a row first, then down: 0.5 and -1.25 make the first line of the dump,
    // 2 and 3 the second. They are exact in binary, so scaling and rounding give predictable
    // digits, and 0.5 is a true half for the precision 0 runs.
    source.sections = {{0.5f, -1.25f, 2.0f, 3.0f}};
    return source;
}

// The dump is expected to show the label, the three coordinates and the fourth number (1.0 or 0.5)
// of each atom. The last number, 3 or 6, must not appear in it.
const std::vector<test::exp_atom> QUARTZ_ATOMS = {{"SI", 0.4697, 0.0, 0.0, 1.0, "SI1", 3},
                                                  {"O ", 0.4135, 0.2669, 0.1191, 0.5, "O2", 6}};

std::string quartz_exp() {
    return test::build_exp(
        test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0}, QUARTZ_ATOMS));
}

std::string two_phase_exp() {
    // The two phases differ in cell, atom count and labels, so the header of the dump alone tells
    // which phase a run used.
    auto records =
        test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0}, QUARTZ_ATOMS);
    const auto halite = test::phase_block(2, "halite", {5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0},
                                          {{"NA", 0.0, 0.0, 0.5, 1.0, "NA1", 4}});
    // Both blocks go into one record list before build_exp is called, quartz first, so that the
    // listing order matches the phase numbers.
    records.insert(records.end(), halite.begin(), halite.end());
    return test::build_exp(records);
}

// Standard output of a run up to the accepted format. Typed answers are not echoed, so the two
// line breaks are the program's own, printed once the map type and the format have been read. No
// such break follows the EXPNAM answer.
const std::string DIALOGUE = INTRODUCTION + EXPNAM + MAP_TYPE + "\n" + MENU + "\n";

// Each cell value takes ten columns with four decimals, so the blanks in this text are significant
// in the byte for byte comparison.
const std::string QUARTZ_LISTING =
    "Phase 1: Phase Name = quartz\n"
    "Cell:    4.9134    4.9134    5.4052   90.0000   90.0000  120.0000\n"
    "Number of atoms in asymmetric unit: 2\n";
const std::string HALITE_LISTING =
    "Phase 2: Phase Name = halite\n"
    "Cell:    5.6402    5.6402    5.6402   90.0000   90.0000   90.0000\n"
    "Number of atoms in asymmetric unit: 1\n";
// There is no line break at the end: when an answer is refused, the repeated question follows
// directly on the same line.
const std::string PHASE_QUESTION = "Which phase is the fourier map from (1 - 2): ";

// The same grid lines for both fixtures' maps: 1 section of 2 x 2, msect 3.
std::string grid_lines(const std::string& steps) {
    // `steps` must hold its three lines with the last line break included; the break added here
    // then makes the blank line before the section heading.
    return "Number of sections: 1\n"
           "Each section: 2 grid points across by 2 grid points down.\n" +
           steps + "\nSection 0\n";
}

// With one phase in the experiment file there is no phase question, so the dialogue goes from the
// listing straight to the output file name.
TEST(Interactive, VerboseAsciiRun) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    test::write_file(folder.file("run1.exp"), quartz_exp());

    // The name and the map type together select run1.fclc. The precisions -1 and 7 are refused and
    // 3 is taken, which accounts for the three PRECISION texts expected below. The scale 2.5 turns
    // 0.5 into 1.250 and -1.25 into -3.125.
    const auto result =
        test::run_binary(folder.path(), {"-v"}, "run1\nfclc\nascii\nout.txt\n-1\n7\n3\n2.5\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // "test title" and "test phase" are ten bytes each, and 66 - 10 = 56 blanks fill the rest of
    // either text.
    const std::string blanks(56, ' '); // the 66-byte texts of the map, untrimmed
    // The header report comes between the format answer and the phase listing. Its rmax and rmin
    // are not computed from the grid, whose values run from -1.25 to 3 and not from -1 to 1; nrho
    // is the 2 x 2 points of a section.
    EXPECT_EQ(result.out, DIALOGUE + "title = test title" + blanks +
                              "\n"
                              "phase = test phase" +
                              blanks +
                              "\n"
                              "maptyp = FCLC\n"
                              "\n"
                              "record_size = 1024\n"
                              "records_per_section = 1\n"
                              "nxyzi: 2 2 2 \n"
                              "nxyzo: 0 0 0 \n"
                              "nxyzt: 2 2 1 \n"
                              "msect = 3\n"
                              "nrho = 4\n"
                              "rmax = 1.000000, rmin = -1.000000, srho = 0.500000\n"
                              "Number of phases found in EXP file: 1\n" +
                              QUARTZ_LISTING + "\n" + OUTPUT_FILE + PRECISION + PRECISION +
                              PRECISION + SCALE);
    // Precision 3 and scale 2.5: fields of nine characters.
    EXPECT_EQ(test::read_text_output(folder.file("out.txt")),
              "Unit cell: 4.913400 4.913400 5.405200 90.000000 90.000000 120.000000\n"
              "Number of atoms: 2\n"
              "SI1         0.469700 0.000000 0.000000 1.000000\n"
              "O2          0.413500 0.266900 0.119100 0.500000\n" +
                  grid_lines("Sections increase up z in steps of 2.702600 Angstroms.\n"
                             "x increasing left to right in 2.456700 Angstrom steps.\n"
                             "y increasing top to bottom in 2.456700 Angstrom steps.\n") +
                  "    1.250    -3.125 \n"
                  "    5.000     7.500 \n");
}

TEST(Interactive, TwoPhasesWithAnswersOutOfRange) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    test::write_file(folder.file("run1.exp"), two_phase_exp());

    // The answers 0, 3, "second one" and -2 are refused and 2 is taken: five questions in all.
    // "second one" costs a single question, so the rest of a line is dropped after a word that is
    // not a number, although valid answers may share a line.
    const auto result = test::run_binary(
        folder.path(), {}, "run1\nfclc\nascii\n0\n3\nsecond one\n-2\n2\nout.txt\n0\n1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, DIALOGUE + "Number of phases found in EXP file: 2\n" + QUARTZ_LISTING +
                              HALITE_LISTING + PHASE_QUESTION + PHASE_QUESTION + PHASE_QUESTION +
                              PHASE_QUESTION + PHASE_QUESTION + "\n" + OUTPUT_FILE + PRECISION +
                              SCALE);
    // Phase 2's cell and atom; precision 0 rounds halves to even.
    EXPECT_EQ(test::read_text_output(folder.file("out.txt")),
              "Unit cell: 5.640200 5.640200 5.640200 90.000000 90.000000 90.000000\n"
              "Number of atoms: 1\n"
              "NA1         0.000000 0.000000 0.500000 1.000000\n" +
                  grid_lines("Sections increase up z in steps of 2.820100 Angstroms.\n"
                             "x increasing left to right in 2.820100 Angstrom steps.\n"
                             "y increasing top to bottom in 2.820100 Angstrom steps.\n") +
                  "     0     -1 \n"
                  "     2      3 \n");
}

// Phase 2 refined without atoms: the dialogue counts and lists the three phases, and the third,
// after it, can be chosen.
TEST(Interactive, PhaseWithoutAtomsBeforeAnother) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    auto records =
        test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0}, QUARTZ_ATOMS);
    // Blocks are appended in phase order. The empty atom list gives a phase with a name and a cell
    // that must still keep its number, so halite stays phase 3 and the range offered is 1 - 3.
    for (const auto& block :
         {test::phase_block(2, "empty", {5.0, 5.0, 5.0, 90.0, 90.0, 90.0}, {}),
          test::phase_block(3, "halite", {5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0},
                            {{"NA", 0.0, 0.0, 0.5, 1.0, "NA1", 4}})})
        records.insert(records.end(), block.begin(), block.end());
    test::write_file(folder.file("run1.exp"), test::build_exp(records));

    const auto result =
        test::run_binary(folder.path(), {}, "run1\nfclc\nascii\n3\nout.txt\n0\n1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, DIALOGUE + "Number of phases found in EXP file: 3\n" + QUARTZ_LISTING +
                              "Phase 2: Phase Name = empty\n"
                              "Cell:    5.0000    5.0000    5.0000   90.0000   90.0000   90.0000\n"
                              "Number of atoms in asymmetric unit: 0\n"
                              "Phase 3: Phase Name = halite\n"
                              "Cell:    5.6402    5.6402    5.6402   90.0000   90.0000   90.0000\n"
                              "Number of atoms in asymmetric unit: 1\n"
                              "Which phase is the fourier map from (1 - 3): \n" +
                              OUTPUT_FILE + PRECISION + SCALE);
    // Only the part before the grid is compared, enough to show that phase 3 supplied the cell and
    // the atom. If the heading were absent, find would give npos, substr the whole dump, and the
    // comparison would fail.
    const std::string dump = test::read_text_output(folder.file("out.txt"));
    EXPECT_EQ(dump.substr(0, dump.find("Number of sections")),
              "Unit cell: 5.640200 5.640200 5.640200 90.000000 90.000000 90.000000\n"
              "Number of atoms: 1\n"
              "NA1         0.000000 0.000000 0.500000 1.000000\n");
}

// Each input stops one answer short, so the expected output ends with the question left open.
TEST(Interactive, EndOfInputAtEachQuestion) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    test::write_file(folder.file("run1.exp"), two_phase_exp());

    // This listing is first expected once the format is answered: the case ending after "fclc"
    // stops at the menu without it.
    const std::string phases =
        "Number of phases found in EXP file: 2\n" + QUARTZ_LISTING + HALITE_LISTING;
    // The inputs without a final line break show that a last word ended by the end of input still
    // counts as an answer. In the case with 9, the precision is refused once and the blank lines
    // after it are skipped, so PRECISION appears twice and not more often.
    const struct {
        std::string input;
        std::string out;
    } cases[] = {
        {"", INTRODUCTION + EXPNAM},
        {"run1\n", INTRODUCTION + EXPNAM + MAP_TYPE},
        {"run1\nfclc\n", INTRODUCTION + EXPNAM + MAP_TYPE + "\n" + MENU},
        {"run1\nfclc\nascii\n", DIALOGUE + phases + PHASE_QUESTION},
        {"run1\nfclc\nascii\n5\n", DIALOGUE + phases + PHASE_QUESTION + PHASE_QUESTION},
        {"run1\nfclc\nascii\n1\n", DIALOGUE + phases + PHASE_QUESTION + "\n" + OUTPUT_FILE},
        {"run1 fclc ascii 1 out.txt",
         DIALOGUE + phases + PHASE_QUESTION + "\n" + OUTPUT_FILE + PRECISION},
        {"run1 fclc ascii 1 out.txt 9 \n\n",
         DIALOGUE + phases + PHASE_QUESTION + "\n" + OUTPUT_FILE + PRECISION + PRECISION},
        {"run1 fclc ascii 1 out.txt 2",
         DIALOGUE + phases + PHASE_QUESTION + "\n" + OUTPUT_FILE + PRECISION + SCALE},
    };
    // The folder is shared by the cases, so an output left by one run may be present in the next;
    // only status and the two streams are checked.
    for (const auto& c : cases) {
        const auto result = test::run_binary(folder.path(), {}, c.input);
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_EQ(result.err, "Unexpected end of input.\n") << c.input;
        // The questions must reach standard output even though the run ends with an error.
        EXPECT_EQ(result.out, c.out) << c.input;
    }
}

TEST(Interactive, MissingExperimentFileIsReportedAndTheRunGoesOn) {
    test::temp_folder folder;
    // Only the map is written; the absent run1.exp is the condition under test.
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));

    // A single argument other than -v is ignored: the dialogue runs and there is no header report.
    const auto result =
        test::run_binary(folder.path(), {"run2"}, "run1\nfclc\nascii\nout.txt\n0\n1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The notices belong to standard output and the status stays 0, since a missing experiment
    // file is no error here. Neither a phase count nor a phase question appears.
    EXPECT_EQ(result.out, DIALOGUE +
                              "Can't find RUN1.EXP.\n"
                              "Can't get unit cell information.\n"
                              "Setting unit cell to zero.\n"
                              "This may make some output formats unreadable.\n"
                              "\n" +
                              OUTPUT_FILE + PRECISION + SCALE);
    // A zero cell makes the steps 0 / 2 = 0 but leaves the grid values as they are.
    EXPECT_EQ(test::read_text_output(folder.file("out.txt")),
              "Unit cell: 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
              "Number of atoms: 0\n" +
                  grid_lines("Sections increase up z in steps of 0.000000 Angstroms.\n"
                             "x increasing left to right in 0.000000 Angstrom steps.\n"
                             "y increasing top to bottom in 0.000000 Angstrom steps.\n") +
                  "     0     -1 \n"
                  "     2      3 \n");
}

TEST(Interactive, AtomLimitEndsTheRun) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    // The count is one above the limit of 1000, and no atom records follow: the stated number
    // alone must stop the run. The blanks differ so that both keywords end in column 12.
    test::write_file(folder.file("run1.exp"),
                     test::build_exp({"CRS1    PNAM  huge", "CRS1   NATOM   1001"}));
    // The limit is checked through the dialogue, with no arguments, and through a batch run; both
    // must give the same error.
    for (const auto& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-ascii", "run1"}}) {
        const auto result = test::run_binary(folder.path(), arguments, "run1\nfclc\nascii\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error: Phase 1 has 1001 atoms.\n"
                              "Can't handle more than 1000 atoms.\n"
                              "Recompile after increasing MAXATOMS.\n");
        // The error comes before the phase count is printed, so the dialogue stops right after the
        // menu, and the batch run prints nothing.
        EXPECT_EQ(result.out, arguments.empty() ? DIALOGUE : "");
        // run1.txt is the name a batch dump takes from its argument; a refused run must not leave
        // one.
        EXPECT_FALSE(std::filesystem::exists(folder.file("run1.txt")));
    }
}

// A real experiment file beside the map, found under its upper-case name, in a batch run.
TEST(BatchExperimentFile, AsciiDumpCarriesTheCellAndAtomsOfARealExperimentFile) {
    const std::filesystem::path garnet =
        std::filesystem::path(PELD_SHARED_DATA) / "exp" / "GARNET.EXP";
    // Without the shared data the test is skipped, not failed.
    if (!std::filesystem::exists(garnet)) GTEST_SKIP() << "no " << garnet;
    test::temp_folder folder;
    std::filesystem::copy_file(garnet, folder.file("EX.EXP"));
    test::write_file(folder.file("ex.fclc"), test::build_map(small_map()));

    // Precision 3 and scale 1 come from the arguments, so no question may appear on standard
    // output. The steps are 12.18772 / 2 = 6.09386.
    const auto result = test::run_binary(folder.path(), {"-ascii", "3", "1", "ex"}, "1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The labels hold their ten columns and a blank; the multiplicity in column 73 stays out.
    EXPECT_EQ(test::read_text_output(folder.file("ex.txt")),
              "Unit cell: 12.187720 12.187720 12.187720 90.000000 90.000000 90.000000\n"
              "Number of atoms: 6\n"
              "Y1          0.125000 0.000000 0.250000 1.000000\n"
              "FE2         0.000000 0.000000 0.000000 0.728206\n"
              "AL3         0.000000 0.000000 0.000000 0.000000\n"
              "AL4         0.375000 0.000000 0.250000 1.516663\n"
              "FE5         0.375000 0.000000 0.250000 0.000000\n"
              "O6          -0.029366 0.053912 0.150731 1.000000\n" +
                  grid_lines("Sections increase up z in steps of 6.093860 Angstroms.\n"
                             "x increasing left to right in 6.093860 Angstrom steps.\n"
                             "y increasing top to bottom in 6.093860 Angstrom steps.\n") +
                  "    0.500    -1.250 \n"
                  "    2.000     3.000 \n");
}

} // namespace
} // namespace peld

namespace peld {
namespace {

using namespace test::dialogue_texts;

// Several answers on one line are taken in turn; every format's writer asks for its file name,
// and the XD output is announced as not fully implemented.
TEST(Interactive, AnswersOnOneLineReachEveryWriter) {
    // The formats are typed in lower, upper and mixed case, so the menu must accept a name
    // regardless of case.
    const struct {
        const char* format;
        const char* file;
        std::string notice;
    } cases[] = {{"wingx", "out.map", ""},
                 {"MARCH", "out.fou", ""},
                 {"Xd", "out.grd", "Project XD output type not fully implemented.\n"}};
    for (const auto& c : cases) {
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
        test::write_file(folder.file("run1.exp"), quartz_exp());
        const auto result = test::run_binary(
            folder.path(), {}, "run1 fclc " + std::string(c.format) + " " + c.file + "\n");
        EXPECT_EQ(result.status, 0) << c.format << result.err;
        EXPECT_EQ(result.err, "") << c.format;
        // The notice, where there is one, precedes the file name question, and these formats ask
        // for neither precision nor scale.
        EXPECT_EQ(result.out, INTRODUCTION + EXPNAM + MAP_TYPE + "\n" + MENU + "\n" +
                                  "Number of phases found in EXP file: 1\n" + QUARTZ_LISTING +
                                  "\n" + c.notice + OUTPUT_FILE)
            << c.format;
        // Only the presence of some output is checked here, not its contents.
        EXPECT_GT(std::filesystem::file_size(folder.path() / c.file), 0u) << c.format;
    }
}

TEST(Interactive, WriteErrorOfTheTypedOutputFileIsReported) {
    if (test::under_windows()) GTEST_SKIP() << "/dev/full exists on Linux only";
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), test::build_map(small_map()));
    // /dev/full can be opened but refuses writes for lack of space, so this reaches the write
    // error and not the failure to open. With a dump this small, a buffered writer may meet the
    // error only when it flushes or closes.
    const auto result = test::run_binary(folder.path(), {}, "run1 fclc ascii /dev/full 2 1\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error writing /dev/full.\n");
}

} // namespace
} // namespace peld
