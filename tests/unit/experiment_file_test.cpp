// The experiment-file reader: the 80-byte record rules, the phase scan, the atom limit, the zero
// state, the listing and the phase question. The expected values are the numbers written into
// each fixture (or, for the real files, read off the file by eye).
#include "input/experiment_file.hpp"

#include "catch_fatal.hpp"
#include "driver/console.hpp"
#include "driver/crystal_choice.hpp"
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace peld {
namespace {

using test::build_exp;
using test::phase_records;

// One phase described once and used twice: the builders write its values into records, and
// expect_phase compares what was read with the same values. A test therefore can't drift apart
// from its own file contents.
struct phase_fixture {
    std::string name;
    std::array<double, 6> cell;
    // The order counts: atom k of the phase read is compared with entry k here, and the size of
    // the list is the expected atom count.
    std::vector<test::exp_atom> atoms;
};

// The second atom has four different numbers for x, y, z and occupancy, so a reader that mixed up
// two fields would be noticed. An occupancy of 0.5 also can't be mistaken for a default of 0 or 1.
const phase_fixture QUARTZ{
    "quartz",
    {4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0},
    {{"SI", 0.4697, 0.0, 0.0, 1.0, "SI1", 3}, {"O ", 0.4135, 0.2669, 0.1191, 0.5, "O2", 6}}};
// One atom makes the shortest complete phase with atoms: PNAM, NATOM, ABC, ANGLES and the atom's
// two records.
const phase_fixture HALITE{
    "halite", {5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0}, {{"NA", 0.0, 0.0, 0.0, 1.0, "NA1", 4}}};

// A phase as it stands in a file, with the records GSAS writes after its atoms.
std::vector<std::string> records_of(int number, const phase_fixture& phase) {
    // The records after the atoms matter when another phase follows: the scan passes over one
    // record after the last atom's second record without examining it, and a PNAM record in that
    // place would be lost.
    return test::phase_block(number, phase.name, phase.cell, phase.atoms);
}

// Only the records that the reader takes.
std::vector<std::string> bare_records_of(int number, const phase_fixture& phase) {
    return phase_records(number, phase.name, phase.cell, phase.atoms);
}

// Puts the parts one after the other in the order given. A part may be a list written in place,
// which is how single records are slipped in between whole phases.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<exp_phase> phases_of(const std::string& bytes) {
    // The reader works on a stream buffer, so the bytes are scanned from memory and no file is
    // needed. A fatal error is not caught here; tests that expect one wrap this call in
    // catch_fatal.
    std::stringbuf file(bytes, std::ios::in);
    return read_exp_phases(file);
}

// The label as held: the ten columns as they stand, then a blank.
std::string held_label(std::string label) {
    // Pads a short label with blanks up to ten characters, so "Y1" ends up as eleven characters
    // with the last blank added. A label of ten characters, such as ABCDEFGHIJ, keeps them all.
    label.resize(10, ' ');
    return label + ' ';
}

// Compares a phase field by field with its fixture. The numbers have to be equal exactly, not
// nearly: the reader must arrive at the same float as rounding the fixture's double.
void expect_phase(const exp_phase& got, const phase_fixture& want) {
    EXPECT_EQ(got.phase_name, want.name);
    const unit_cell& c = got.crystal.cell;
    const float cell[] = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(cell[i], float(want.cell[i])) << i;
    ASSERT_EQ(got.crystal.natoms, std::int32_t(want.atoms.size()));
    // Both the count and the size are checked before the loop, since it indexes the atoms read by
    // the fixture's positions. A failed ASSERT leaves only this function; the calling test goes on
    // with its next statement.
    ASSERT_EQ(got.crystal.atoms.size(), want.atoms.size());
    for (std::size_t k = 0; k < want.atoms.size(); ++k) {
        const atom_record& atom = got.crystal.atoms[k];
        EXPECT_EQ(atom.element, want.atoms[k].element) << k;
        EXPECT_EQ(atom.label, held_label(want.atoms[k].label)) << k;
        EXPECT_EQ(atom.x, float(want.atoms[k].x)) << k;
        EXPECT_EQ(atom.y, float(want.atoms[k].y)) << k;
        EXPECT_EQ(atom.z, float(want.atoms[k].z)) << k;
        EXPECT_EQ(atom.occupancy, float(want.atoms[k].occupancy)) << k;
    }
}

// ---- the record reader ----

struct record_case {
    const char* what;
    std::string bytes;
    // The flag is true when the file ended before 80 bytes were there, even if some text was read.
    // A complete last record gives false, and the end shows only at the next read, with empty
    // text.
    std::vector<std::pair<std::string, bool>> reads; // record text, whether the read met the end
};

TEST(ExpRecord, LineEndsAfterThe80thByte) {
    const std::string a(80, 'a'), b(80, 'b');
    // In the case of the short line, the first record is "abc", the line end and 76 bytes of b, 80
    // in all. The line end inside it is plain data. The second read gets the remaining four b and
    // the final line end, five bytes, and meets the end.
    const record_case cases[] = {
        {"LF", a + "\n" + b + "\n", {{a, false}, {b, false}, {"", true}}},
        {"CR LF", a + "\r\n" + b + "\r\n", {{a, false}, {b, false}, {"", true}}},
        {"no line ends", a + b, {{a, false}, {b, false}, {"", true}}},
        {"CR skips any byte", a + "\rX" + b, {{a, false}, {b, false}, {"", true}}},
        {"CR at the very end", a + "\r", {{a, false}, {"", true}}},
        {"short last record", a + "\nabc", {{a, false}, {"abc", true}}},
        {"short line read across",
         "abc\n" + b + "\n",
         {{"abc\n" + b.substr(0, 76), false}, {"bbbb\n", true}}},
        {"empty file", "", {{"", true}}},
    };
    for (const auto& c : cases) {
        std::stringbuf file(c.bytes, std::ios::in);
        exp_record record;
        // The filling holds no zero byte, so a read that failed to end its text, above all for the
        // empty file, would leave question marks to be seen.
        record.fill('?');
        // One record serves all reads of a case, as a short text after a long one must not show
        // the rest of the old one: "abc" is expected after 80 bytes of a.
        for (const auto& [text, ended] : c.reads) {
            EXPECT_EQ(read_exp_record(record, file), ended) << c.what;
            // The text is taken up to the first zero byte, so this also checks that the read put
            // one right after its last byte.
            EXPECT_EQ(std::string(record.data()), text) << c.what;
        }
    }
}

// ---- the phase scan ----

TEST(ExpPhases, SameFromEveryKindOfLineEnd) {
    // The records before, between and after the two phases belong to none of the fields read. The
    // scan has to pass over them without losing or inventing a phase.
    const auto records = joined({{"CRS0    DUMMY record before the phases"},
                                 records_of(1, QUARTZ),
                                 records_of(2, HALITE),
                                 {"HST  1  HNAM  after the phases"}});
    // With the empty line end only the count of 80 bytes parts the records. The last one shows
    // that the byte after a CR is dropped whatever it is.
    for (const char* line_end : {"\n", "\r\n", "", "\r#"}) {
        SCOPED_TRACE(testing::Message() << "line end " << testing::PrintToString(line_end));
        const auto phases = phases_of(build_exp(records, line_end));
        // An ASSERT, because the two lines below index the list.
        ASSERT_EQ(phases.size(), 2u);
        expect_phase(phases[0], QUARTZ);
        expect_phase(phases[1], HALITE);
    }
}

TEST(ExpPhases, LastRecordOf80BytesWithoutLineEndIsRead) {
    // The file ends with the last atom's second record: complete without a line end, cut short
    // by one byte less.
    const std::string bytes = build_exp(bare_records_of(1, HALITE), "");
    // The byte count alone decides here: with all 80 bytes the last record is good, although the
    // file ends right behind it.
    EXPECT_EQ(phases_of(bytes).size(), 1u);
    // With 79 bytes the second record of the only atom is incomplete, and the whole phase is
    // dropped without an error.
    EXPECT_EQ(phases_of(bytes.substr(0, bytes.size() - 1)).size(), 0u);
}

TEST(ExpPhases, ShortLineShiftsTheRecordsAfterIt) {
    const std::string first = build_exp(records_of(1, QUARTZ));
    const std::string second = build_exp(records_of(2, HALITE));
    // The 40 blanks and the line end are 42 bytes, so the record is filled up with the first 38
    // bytes of the next line. The PNAM key of the second phase is then no longer at the start of a
    // record, and the phase isn't found.
    EXPECT_EQ(phases_of(first + std::string(40, ' ') + "\r\n" + second).size(), 1u);
    // A line of 80 blanks is a whole record of its own. Nothing is shifted, and both phases are
    // read.
    EXPECT_EQ(phases_of(first + std::string(80, ' ') + "\r\n" + second).size(), 2u);
}

TEST(ExpPhases, ElevenPhasesAreReadAsTen) {
    std::vector<std::string> records;
    // Eleven phases are one more than the reader keeps. Their names differ, so that the check
    // below can tell which ones were kept.
    for (int p = 1; p <= 11; ++p) {
        const auto phase =
            test::phase_block(p, "phase" + std::to_string(p), HALITE.cell, HALITE.atoms);
        records.insert(records.end(), phase.begin(), phase.end());
    }
    const auto phases = phases_of(build_exp(records));
    ASSERT_EQ(phases.size(), 10u);
    // The first ten are kept in file order and the eleventh is left out silently, unlike too many
    // atoms, which end the run.
    EXPECT_EQ(phases[9].phase_name, "phase10");
}

TEST(ExpPhases, ThousandAtomsAreAccepted) {
    phase_fixture big{"big", HALITE.cell, {}};
    // Each atom gets its own x, from 0.0 for the first to 0.999 for the last, and its own label,
    // C1 to C1000. An atom stored in the wrong place would differ in both.
    for (int k = 0; k < MAXATOMS; ++k) {
        std::string label = "C";
        label += std::to_string(k + 1);
        big.atoms.push_back({"C ", k / 1000.0, 0.25, 0.5, 1.0, label});
    }
    // The bare records suffice, since no phase follows that could be swallowed.
    const auto phases = phases_of(build_exp(bare_records_of(1, big)));
    ASSERT_EQ(phases.size(), 1u);
    expect_phase(phases[0], big);
    // The last atom is checked once more against a number written out here, which does not come
    // from the loop that built the fixture.
    EXPECT_EQ(phases[0].crystal.atoms[999].x, 0.999f);
}

TEST(ExpPhases, MoreThanThousandAtomsEndTheRunBeforeTheCell) {
    // Phase 2 ends after its count: the limit is checked before the cell records are sought.
    const auto records =
        joined({records_of(1, HALITE), {"CRS2    PNAM  huge", "CRS2   NATOM   1001"}});
    // If the cell were sought first, the file would end before it was found, and the phase would
    // be dropped as cut short instead of ending the run with this message. The complete first
    // phase does not prevent the error either.
    const fatal_error fault = test::catch_fatal([&] { phases_of(build_exp(records)); });
    EXPECT_EQ(fault.stream, message_stream::standard_error);
    EXPECT_EQ(fault.text, "Error: Phase 2 has 1001 atoms.\n"
                          "Can't handle more than 1000 atoms.\n"
                          "Recompile after increasing MAXATOMS.\n");
}

// A phase refined without atoms, as GSAS writes it: its cell records and those after them, and
// no atom record.
const phase_fixture EMPTY{"empty", {1.0, 2.0, 3.0, 90.0, 90.0, 90.0}, {}};

// The phases around one of no atoms, each whole with its cell and atoms: the scan goes on after
// the empty phase's ANGLES record, so the next PNAM record is seen.
TEST(ExpPhases, APhaseWithoutAtomsHidesNoPhaseAfterIt) {
    // The phase without atoms stands first, in the middle and twice in a row, so both the change
    // into it and the change out of it are covered.
    const std::vector<std::vector<phase_fixture>> layouts = {
        {EMPTY, HALITE}, {HALITE, EMPTY, QUARTZ}, {QUARTZ, EMPTY, HALITE}, {EMPTY, EMPTY, QUARTZ}};
    for (const auto& layout : layouts) {
        std::vector<std::string> records;
        for (std::size_t n = 0; n < layout.size(); ++n) {
            // Phases are numbered from 1 in the records, while the layout is indexed from 0.
            const auto block = records_of(int(n + 1), layout[n]);
            records.insert(records.end(), block.begin(), block.end());
        }
        // Two names are enough to tell the layouts apart in a failure message, and every layout
        // has at least two phases.
        SCOPED_TRACE(layout[0].name + " " + layout[1].name);
        for (const char* line_end : {"\n", "\r\n", ""}) {
            const auto phases = phases_of(build_exp(records, line_end));
            ASSERT_EQ(phases.size(), layout.size());
            // The neighbours are compared whole, not just counted: a scan that resumed at the
            // wrong record could still find a PNAM but mix up what follows it.
            for (std::size_t n = 0; n < layout.size(); ++n) expect_phase(phases[n], layout[n]);
        }
    }
}

TEST(ExpPhases, APhaseWithoutAtomsNeedsNoAtRecord) {
    // The four records a phase needs at least. With a count of 0 it is complete as soon as ANGLES
    // has been read.
    const std::vector<std::string> head = {"CRS1    PNAM  empty", "CRS1   NATOM    0",
                                           "CRS1  ABC     1.0 2.0 3.0",
                                           "CRS1  ANGLES  90.0 90.0 90.0"};
    // The file may end right after the ANGLES record, or with the record after it.
    for (const auto& records : {head, joined({head, {"CRS1  CELVOL  6.0"}})}) {
        const auto phases = phases_of(build_exp(records));
        ASSERT_EQ(phases.size(), 1u);
        expect_phase(phases[0], EMPTY);
    }
    // A PNAM record straight after the ANGLES record begins the next phase.
    auto next = phases_of(build_exp(joined({head, bare_records_of(2, HALITE)})));
    ASSERT_EQ(next.size(), 2u);
    expect_phase(next[1], HALITE);
    // An AT record all the same is passed over, and the record after it is looked at next.
    const auto phases =
        phases_of(build_exp(joined({head, {"CRS1  AT  1A"}, bare_records_of(2, HALITE)})));
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].crystal.natoms, 0);
    EXPECT_TRUE(phases[0].crystal.atoms.empty());
    expect_phase(phases[1], HALITE);

    // A negative count is a phase without atoms too, and is kept as read.
    auto negative = head;
    // Entry 1 is the NATOM record; the other three stay as they are.
    negative[1] = "CRS1   NATOM   -2";
    // The phases expected in all, the one with the negative count included. It is complete after
    // ANGLES, so the AT record in the first case adds nothing and the phase in the second is
    // found.
    const struct {
        std::vector<std::string> records;
        std::size_t phases;
    } cases[] = {{joined({negative, {"CRS1  AT  1A"}}), 1},
                 {joined({negative, records_of(2, HALITE)}), 2}};
    for (const auto& c : cases) {
        const auto counted = phases_of(build_exp(c.records));
        ASSERT_EQ(counted.size(), c.phases);
        // The count is not corrected to 0, so natoms can't be used as a size here; the list of
        // atoms is simply empty.
        EXPECT_EQ(counted[0].crystal.natoms, -2);
        EXPECT_TRUE(counted[0].crystal.atoms.empty());
        if (c.phases == 2) expect_phase(counted[1], HALITE);
    }
}

TEST(ExpPhases, EveryAtomTakesTwoRecords) {
    // The two records after the last atom's record are not examined: a PNAM there is missed.
    auto without_b = bare_records_of(1, HALITE);
    // Takes away the atom's second record, which leaves the first one as the last of the phase.
    without_b.pop_back();
    // In the first case the PNAM record of phase 2 stands where the second atom record is due and
    // is taken for it. In the second it comes right after the atom's two records, a place that is
    // passed over. The filler takes that place in the third, so the PNAM record is seen.
    const struct {
        std::vector<std::string> records;
        std::size_t phases;
    } cases[] = {
        {joined({without_b, records_of(2, QUARTZ)}), 1},
        {joined({bare_records_of(1, HALITE), records_of(2, QUARTZ)}), 1},
        {joined({bare_records_of(1, HALITE), {"CRS1  FILLER"}, records_of(2, QUARTZ)}), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(phases_of(build_exp(c.records)).size(), c.phases);
}

TEST(ExpPhases, PhaseCutShortByTheEndOfTheFileIsNotCounted) {
    const auto second = bare_records_of(2, QUARTZ); // PNAM, NATOM, ABC, ANGLES, 1A, 1B, 2A, 2B
    // Keeps 1 to 7 of the eight records, so the cut falls once after each record but the last. The
    // whole first phase has to survive every one of these cuts.
    for (std::size_t keep = 1; keep < second.size(); ++keep) {
        const std::vector<std::string> cut(second.begin(), second.begin() + std::ptrdiff_t(keep));
        EXPECT_EQ(phases_of(build_exp(joined({records_of(1, HALITE), cut}))).size(), 1u) << keep;
    }
    // The counterpart with all eight records: the phase counts although nothing follows its last
    // atom.
    EXPECT_EQ(phases_of(build_exp(joined({records_of(1, HALITE), second}))).size(), 2u);
}

TEST(ExpPhases, LabelTakesColumns63To72AndABlank) {
    const phase_fixture labels{"labels",
                               HALITE.cell,
                               {{"Y ", 0.125, 0.0, 0.25, 1.0, "Y1", 24},
                                {"O ", 0.1, 0.2, 0.3, 1.0, "ABCDEFGHIJ", 2},
                                {"C ", 0.1, 0.2, 0.3, 0.5, "25", 96}}};
    // The three labels cover a short one, one that fills all ten columns with no blank to end it,
    // and one made of digits that could be taken for a number.
    const auto records = bare_records_of(1, labels);
    // Guards the fixture itself: position 62 is column 63, so the ten label columns are followed
    // at once by the 24. If the builder laid the record out differently, the checks below would
    // prove nothing.
    ASSERT_EQ(records[4].substr(62, 12), "Y1        24"); // the multiplicity runs into column 73
    const auto phases = phases_of(build_exp(records));
    ASSERT_EQ(phases.size(), 1u);
    expect_phase(phases[0], labels); // the label 25 takes no part in the occupancy 0.5
    // The label is eleven characters long, Y1 and nine blanks: eight from the padded columns and
    // the one that is always added.
    EXPECT_EQ(c_text(phases[0].crystal.atoms[0].label), "Y1         ");
    EXPECT_EQ(c_text(phases[0].crystal.atoms[1].element), "O ");
}

TEST(ExpPhases, FieldsAreReadAsScanfReadsThem) {
    // In 1.5-2.5+3.5 each sign ends the number before it, which gives 1.5, -2.5 and 3.5. The
    // record with the key abc must be passed over, or the cell would read 9.0 three times.
    const auto phases = phases_of(build_exp({
        "CRS1    PNAM", // no name
        "CRS1   NATOM  2 atoms",
        "CRS1  abc     9.0 9.0 9.0",         // keys are case-sensitive
        "CRS1  ABX   1.5-2.5+3.5    N    0", // "AB" is enough; numbers against each other
        "CRS1  ANGLES  90.0 xyz 80.0",       // a value without a number, and all after it, are 0
        "CRS1  AT  1A  C       1.0e-1   .2  -3",
        "CRS1  AT  1B",
        "CRS1  AT  2A  H       NAN",
        "CRS1  AT  2B",
    }));
    ASSERT_EQ(phases.size(), 1u);
    const exp_phase& p = phases[0];
    // A PNAM record without a name still begins a phase.
    EXPECT_EQ(p.phase_name, "");
    EXPECT_EQ(p.crystal.natoms, 2);
    EXPECT_EQ(p.crystal.cell.a, 1.5f);
    EXPECT_EQ(p.crystal.cell.b, -2.5f);
    EXPECT_EQ(p.crystal.cell.c, 3.5f);
    EXPECT_EQ(p.crystal.cell.alpha, 90.0f);
    EXPECT_EQ(p.crystal.cell.beta, 0.0f);
    // The 80.0 stands in the record but is never reached, because reading stops at xyz.
    EXPECT_EQ(p.crystal.cell.gamma, 0.0f);
    EXPECT_EQ(p.crystal.atoms[0].x, 0.1f);
    EXPECT_EQ(p.crystal.atoms[0].y, 0.2f);
    EXPECT_EQ(p.crystal.atoms[0].z, -3.0f);
    // The record holds only three numbers, so the fourth value is left at 0.
    EXPECT_EQ(p.crystal.atoms[0].occupancy, 0.0f);
    // NAN is accepted as a number. It has to be tested with isnan, since it is not equal even to
    // itself.
    EXPECT_TRUE(std::isnan(p.crystal.atoms[1].x));
    EXPECT_EQ(p.crystal.atoms[1].y, 0.0f);
    // Nothing is written in the label columns, so the label is eleven blanks and not an empty
    // text.
    EXPECT_EQ(c_text(p.crystal.atoms[1].label), "           ");
}

TEST(ExpPhases, CountWithoutNumberIsZero) {
    // A count that can't be read does not discard the phase; it is treated as one without atoms.
    const auto phases =
        phases_of(build_exp({"CRS1    PNAM  x", "CRS1   NATOM  none", "CRS1  ABC   1 1 1",
                             "CRS1  ANGLES  90 90 90", "CRS1  AT  1A"}));
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0].crystal.natoms, 0);
}

// ---- read_experiment_file: files, zero state, listing and question ----

class ExperimentFile : public testing::Test {
  protected:
    // Chooses the crystal of `expnam` in the temp folder with `answers` on standard input.
    std::string run(const std::string& expnam, bool batch, const std::string& answers = "") {
        std::istringstream in(answers);
        std::ostringstream out;
        console con(in, out);
        // Replaces the model of the previous run, so a test may call run several times and check
        // after each call.
        model = choose_crystal(folder.file(expnam), batch, {}, con).crystal;
        // Takes whatever the run left unread, directly from the stream's buffer. Tests use it to
        // show that a question was not asked, or that only the number itself was consumed.
        rest_of_input = std::string(std::istreambuf_iterator<char>(in), {});
        return out.str();
    }

    // The state after a run that found no phase: a cell of zeros, a count of 0 and no atoms. The
    // count and the list are checked separately because a phase can have one without the other.
    void expect_zero_state() {
        const unit_cell& c = model.cell;
        for (const float value : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}) EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(model.natoms, 0);
        EXPECT_TRUE(model.atoms.empty());
    }

    // Each test has a fixture object of its own, so files written by one test are not seen by the
    // next.
    test::temp_folder folder;
    crystal_model model;
    std::string rest_of_input;
};

// Each cell value takes ten columns with four decimals. The float 4.9134 is therefore printed as
// it was written, whatever its further digits are.
const std::string QUARTZ_LISTING =
    "Cell:    4.9134    4.9134    5.4052   90.0000   90.0000  120.0000\n"
    "Number of atoms in asymmetric unit: 2\n";
const std::string HALITE_LISTING =
    "Cell:    5.6402    5.6402    5.6402   90.0000   90.0000   90.0000\n"
    "Number of atoms in asymmetric unit: 1\n";

TEST_F(ExperimentFile, MissingFileGivesTheZeroState) {
    // The message gives the upper-case name, the last one tried. The name as typed is not
    // mentioned.
    EXPECT_EQ(run("run1", false), "Can't find " + folder.file("RUN1.EXP") +
                                      ".\n"
                                      "Can't get unit cell information.\n"
                                      "Setting unit cell to zero.\n"
                                      "This may make some output formats unreadable.\n");
    expect_zero_state();
    // A batch run ends in the same zero state but says nothing about it.
    EXPECT_EQ(run("run1", true), "");
    expect_zero_state();
}

TEST_F(ExperimentFile, NamesTriedAreAsTypedThenLastComponentUpperCase) {
    const std::string bytes = build_exp(records_of(1, HALITE));
    // The folder has a name in mixed case, so the test would fail if more than the last component
    // were put into upper case.
    std::filesystem::create_directory(folder.file("Data"));
    test::write_file(folder.file("Data/RUN1.EXP"), bytes);
    test::write_file(folder.file("Data/Run2.exp"), bytes);
    // Data/run1 and Data/Run1 are found as RUN1.EXP by the second name, Data/Run2 as Run2.exp by
    // the first.
    for (const char* found : {"Data/run1", "Data/Run1", "Data/Run2"}) {
        run(found, true);
        // A missing file would give 0 atoms without an error, so the count of 1 is what shows that
        // the file was found.
        EXPECT_EQ(model.natoms, 1) << found;
    }
    // The message names the second name tried, its directory as typed.
    const std::string out = run("Data/run2", false);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Can't find " + folder.file("Data/RUN2.EXP") + ".\n");
    expect_zero_state();
}

TEST_F(ExperimentFile, FileWithoutPhasesGivesTheZeroState) {
    const std::string lines = "Number of phases found in EXP file: 0\n"
                              "No phase information. Setting unit cell to zero.\n"
                              "This may make sone output formats unreadable.\n";
    // An empty file and one whose only key is in lower case come out the same: both exist, but no
    // phase is found in them.
    for (const std::string& bytes : {std::string(), build_exp({"CRS1    pnam  lower case"})}) {
        test::write_file(folder.file("run1.exp"), bytes);
        EXPECT_EQ(run("run1", false), lines);
        expect_zero_state();
        EXPECT_EQ(run("run1", true), "");
        expect_zero_state();
    }
}

TEST_F(ExperimentFile, OnePhaseIsListedAndTakenWithoutAQuestion) {
    test::write_file(folder.file("run1.exp"), build_exp(records_of(1, QUARTZ), "\n"));
    // The answer 2 would be out of range for a single phase. It is offered only to show that
    // nobody reads it.
    EXPECT_EQ(run("run1", false, "2\n"), "Number of phases found in EXP file: 1\n"
                                         "Phase 1: Phase Name = quartz\n" +
                                             QUARTZ_LISTING);
    // The input is untouched, so no question was asked.
    EXPECT_EQ(rest_of_input, "2\n");
    EXPECT_EQ(model.cell.a, 4.9134f);
    EXPECT_EQ(model.cell.gamma, 120.0f);
    ASSERT_EQ(model.natoms, 2);
    ASSERT_EQ(model.atoms.size(), 2u);
    EXPECT_EQ(model.atoms[1].element, "O ");
    EXPECT_EQ(model.atoms[1].label, "O2         ");
    EXPECT_EQ(model.atoms[1].x, 0.4135f);
    EXPECT_EQ(model.atoms[1].y, 0.2669f);
    EXPECT_EQ(model.atoms[1].z, 0.1191f);
    EXPECT_EQ(model.atoms[1].occupancy, 0.5f);
}

TEST_F(ExperimentFile, NegativeAtomCountIsCopiedWithNoAtoms) {
    // The AT record carries a full set of numbers, yet the count of -3 means that no atom is taken
    // from it.
    test::write_file(folder.file("run1.exp"),
                     build_exp({"CRS1    PNAM  odd", "CRS1   NATOM   -3", "CRS1  ABC   1 2 3",
                                "CRS1  ANGLES  90 90 90", "CRS1  AT  1A  C       0.5 0.5 0.5 1"}));
    EXPECT_EQ(run("run1", false),
              "Number of phases found in EXP file: 1\n"
              "Phase 1: Phase Name = odd\n"
              "Cell:    1.0000    2.0000    3.0000   90.0000   90.0000   90.0000\n"
              "Number of atoms in asymmetric unit: -3\n");
    EXPECT_EQ(model.natoms, -3);
    EXPECT_TRUE(model.atoms.empty());
}

// Every phase is listed, the one without atoms with its count of 0, and each can be chosen.
TEST_F(ExperimentFile, PhaseWithoutAtomsIsListedAndTheNextOneAfterIt) {
    test::write_file(
        folder.file("run1.exp"),
        build_exp(joined({records_of(1, HALITE), records_of(2, EMPTY), records_of(3, QUARTZ)})));
    // The question ends without a line break, as the answer is expected on the same line and is
    // not printed by the program.
    const std::string listing =
        "Number of phases found in EXP file: 3\n"
        "Phase 1: Phase Name = halite\n" +
        HALITE_LISTING +
        "Phase 2: Phase Name = empty\n"
        "Cell:    1.0000    2.0000    3.0000   90.0000   90.0000   90.0000\n"
        "Number of atoms in asymmetric unit: 0\n"
        "Phase 3: Phase Name = quartz\n" +
        QUARTZ_LISTING + "Which phase is the fourier map from (1 - 3): ";
    EXPECT_EQ(run("run1", false, "3\n"), listing);
    // The cell tells which phase was taken: 4.9134 occurs only in quartz.
    EXPECT_EQ(model.cell.a, 4.9134f);
    EXPECT_EQ(model.natoms, 2);
    EXPECT_EQ(model.atoms.size(), 2u);
    // The phase without atoms can be chosen like any other, and the listing does not depend on the
    // answer.
    EXPECT_EQ(run("run1", false, "2\n"), listing);
    EXPECT_EQ(model.cell.c, 3.0f);
    EXPECT_EQ(model.natoms, 0);
    EXPECT_TRUE(model.atoms.empty());
}

struct question_case {
    const char* answers;
    // How often the question is printed, the time with the accepted answer included.
    int prompts;
    const char* chosen; // phase name
    const char* left;   // input after the answer taken
};

TEST_F(ExperimentFile, PhaseQuestionAsksUntilANumberInRange) {
    // Its cell length of 3.0 differs from those of the other two, which lets the checks below
    // recognise the phase by that one number.
    const phase_fixture third{"third", {3.0, 3.0, 3.0, 90.0, 90.0, 90.0}, {}};
    test::write_file(folder.file("run1.exp"), build_exp(joined({records_of(1, QUARTZ),
                                                                records_of(2, HALITE),
                                                                bare_records_of(3, third),
                                                                {"CRS3  AT  1A"}})));
    const std::string listing =
        "Number of phases found in EXP file: 3\n"
        "Phase 1: Phase Name = quartz\n" +
        QUARTZ_LISTING + "Phase 2: Phase Name = halite\n" + HALITE_LISTING +
        "Phase 3: Phase Name = third\n"
        "Cell:    3.0000    3.0000    3.0000   90.0000   90.0000   90.0000\n"
        "Number of atoms in asymmetric unit: 0\n";
    const std::string prompt = "Which phase is the fourier map from (1 - 3): ";
    // In the third case 0, 4 and -1 are out of range and 2 is taken at the fourth prompt. In the
    // last, the 1 after the word goes with its line and does not count as an answer; the empty
    // line is skipped without a further prompt.
    const question_case cases[] = {
        {"1\n", 1, "quartz", "\n"},
        {"3 1\n", 1, "third", " 1\n"},
        {"0\n4\n-1\n2\n", 4, "halite", "\n"},
        {"phase 1\n\n  3\n", 2, "third", "\n"}, // a word is dropped with the rest of its line
    };
    for (const auto& c : cases) {
        std::string expected = listing;
        // A refused answer brings the same question again and no other text.
        for (int i = 0; i < c.prompts; ++i) expected += prompt;
        EXPECT_EQ(run("run1", false, c.answers), expected) << c.answers;
        // Only the number is consumed. What follows it on the line, even the line end, is still
        // there for the next reader.
        EXPECT_EQ(rest_of_input, c.left) << c.answers;
        const std::string name = c.chosen;
        const phase_fixture& want = name == "quartz" ? QUARTZ : name == "halite" ? HALITE : third;
        EXPECT_EQ(model.cell.a, float(want.cell[0])) << c.answers;
        EXPECT_EQ(model.natoms, std::int32_t(want.atoms.size())) << c.answers;
    }

    // End of input at the question ends the run; the prompts are out before.
    std::istringstream in("0\n");
    std::ostringstream out;
    console con(in, out);
    const fatal_error fault =
        test::catch_fatal([&] { choose_crystal(folder.file("run1"), false, {}, con); });
    EXPECT_EQ(fault.stream, message_stream::standard_error);
    EXPECT_EQ(fault.text, "Unexpected end of input.\n");
    EXPECT_EQ(out.str(), listing + prompt + prompt);

    // A batch run takes the first phase, prints nothing and reads nothing.
    EXPECT_EQ(run("run1", true, "3\n"), "");
    EXPECT_EQ(rest_of_input, "3\n");
    // The first phase is taken, although the input offered a 3.
    EXPECT_EQ(model.cell.a, 4.9134f);
}

TEST_F(ExperimentFile, QuestionOffersTheTenPhasesRead) {
    std::vector<std::string> records;
    for (int p = 1; p <= 11; ++p) {
        // The cell length a is the phase number, so the model shows afterwards which phase was
        // chosen.
        const auto phase = test::phase_block(p, "phase" + std::to_string(p),
                                             {double(p), 1.0, 1.0, 90.0, 90.0, 90.0}, HALITE.atoms);
        records.insert(records.end(), phase.begin(), phase.end());
    }
    test::write_file(folder.file("run1.exp"), build_exp(records));
    // The file has a phase 11, but only ten were read, so 11 is refused and 10 is accepted.
    const std::string out = run("run1", false, "11\n10\n");
    EXPECT_NE(out.find("Number of phases found in EXP file: 10\n"), std::string::npos);
    EXPECT_EQ(out.find("phase11"), std::string::npos);
    const std::string prompt = "Which phase is the fourier map from (1 - 10): ";
    // The output must end with the question printed twice, once for each answer.
    EXPECT_EQ(out.substr(out.size() - 2 * prompt.size()), prompt + prompt);
    EXPECT_EQ(model.cell.a, 10.0f);
}

TEST_F(ExperimentFile, AtomLimitEndsBatchRunsToo) {
    // The file ends after the count, which is enough for the limit to be noticed.
    test::write_file(folder.file("run1.exp"),
                     build_exp({"CRS1    PNAM  huge", "CRS1   NATOM  99999"}));
    std::istringstream in;
    std::ostringstream out;
    console con(in, out);
    const fatal_error fault =
        test::catch_fatal([&] { choose_crystal(folder.file("run1"), true, {}, con); });
    EXPECT_EQ(fault.stream, message_stream::standard_error);
    EXPECT_EQ(fault.text, "Error: Phase 1 has 99999 atoms.\n"
                          "Can't handle more than 1000 atoms.\n"
                          "Recompile after increasing MAXATOMS.\n");
    // Being a batch run silences the listing, not the error: the message is carried by the fatal
    // error and nothing goes to the console.
    EXPECT_EQ(out.str(), "");
}

// ---- the real experiment files ----

struct real_atom {
    const char* element;
    const char* label; // as held: ten columns and a blank
    float x, y, z, occupancy;
};

// Only the first and the last atom are compared, together with the count. If a record were skipped
// or read twice on the way, the last atom would no longer match.
struct real_phase {
    const char* name;
    std::array<float, 6> cell;
    std::int32_t natoms;
    real_atom first, last;
};

struct real_file {
    const char* name;
    std::vector<real_phase> phases;
};

TEST(RealExperimentFiles, PhasesCellsAndAtomsAsInTheFile) {
    const std::filesystem::path folder = std::filesystem::path(PELD_SHARED_DATA) / "exp";
    // Without the data folder the test is reported as skipped and not as failed.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
    // Supplies the angles 90, 90 and 120, so the table needs only the lengths. Cells with another
    // angle are written out in full.
    auto hexagonal = [](float a, float b, float c) {
        return std::array<float, 6>{a, b, c, 90.0f, 90.0f, 120.0f};
    };
    auto orthogonal = [](float a, float b, float c) {
        return std::array<float, 6>{a, b, c, 90.0f, 90.0f, 90.0f};
    };
    // The values are compared exactly as floats, so they need all the digits that stand in the
    // files.
    const real_file files[] = {
        {"A_SI3N4X.EXP",
         {{"a-Si3N4",
           hexagonal(7.753888f, 7.753888f, 5.620424f),
           6,
           {"SI", "SI1        ", 0.081689f, 0.511482f, 0.205036f, 1.0f},
           {"N ", "N6         ", 0.0f, 0.0f, 0.5f, 1.0f}},
          {"b-Si3N4",
           hexagonal(7.601730f, 7.601730f, 2.906304f),
           3,
           {"SI", "SI1        ", 0.77f, 0.175f, 0.25f, 1.0f},
           {"N ", "N3         ", 0.666667f, 0.333333f, 0.25f, 1.0f}}}},
        {"B_SI3N4X.EXP",
         {{"b-si3n4",
           hexagonal(7.601983f, 7.601983f, 2.9072f),
           3,
           {"SI", "SI1        ", 0.76859f, 0.175113f, 0.25f, 1.0f},
           {"N ", "N3         ", 0.666667f, 0.333333f, 0.25f, 1.0f}}}},
        {"FAP.EXP",
         {{"fap",
           hexagonal(9.371725f, 9.371725f, 6.885868f),
           7,
           {"CA", "CA1        ", 0.333333f, 0.666667f, 0.001901f, 1.0f},
           {"O ", "O7         ", 0.33954f, 0.258134f, 0.070661f, 1.0f}}}},
        {"GARNET.EXP",
         {{"garnet",
           orthogonal(12.18772f, 12.18772f, 12.18772f),
           6,
           {"Y ", "Y1         ", 0.125f, 0.0f, 0.25f, 1.0f},
           {"O ", "O6         ", -0.029366f, 0.053912f, 0.150731f, 1.0f}}}},
        {"IB3.EXP",
         {{"H3OSbF6",
           orthogonal(10.13996f, 10.13996f, 10.13996f),
           3,
           {"SB", "Sb         ", 0.0f, 0.0f, 0.0f, 1.0f},
           {"F ", "F          ", 0.058879f, 0.140879f, 0.3957f, 1.0f}}}},
        {"KRYPTONITE.EXP",
         {{"kryptonite",
           {6.763493f, 13.803014f, 7.689354f, 90.0f, 124.0869f, 90.0f},
           15,
           {"LI", "Li1        ", 0.457076f, 0.199267f, 0.123318f, 1.0f},
           {"H ", "H1         ", 0.699f, 0.3993f, 0.936f, 1.0f}}}},
        {"PBSO4N.EXP",
         {{"pbso4",
           orthogonal(8.472792f, 5.393243f, 6.953462f),
           5,
           {"PB", "PB1        ", 0.187433f, 0.25f, 0.167074f, 1.0f},
           {"O ", "O5         ", 0.081047f, 0.026986f, 0.808873f, 1.0f}}}},
        {"PBSO4X.EXP",
         {{"pbso4",
           orthogonal(8.482371f, 5.400051f, 6.961979f),
           5,
           {"PB", "PB1        ", 0.1882f, 0.25f, 0.167f, 1.0f},
           {"O ", "O5         ", 0.085f, 0.026f, 0.806f, 1.0f}}}},
        {"SUCROSE.EXP",
         {{"SUCROSE",
           {10.863168f, 8.703946f, 7.757701f, 90.0f, 102.9426f, 90.0f},
           45,
           {"O ", "O1         ", -0.164254f, -0.157852f, 0.60729f, 1.0f},
           {"H ", "H611       ", -0.3672f, -0.4881f, 0.8805f, 1.0f}}}},
        {"TOF1A-H.EXP",
         {{"corundum",
           hexagonal(4.757644f, 4.757654f, 12.98804f),
           2,
           {"AL", "AL1        ", 0.0f, 0.0f, 0.35228f, 1.0f},
           {"O ", "O2         ", 0.3064f, 0.0f, 0.25f, 1.0f}},
          {"Fluorite",
           orthogonal(5.462294f, 5.462294f, 5.462294f),
           2,
           {"CA", "CA1        ", 0.0f, 0.0f, 0.0f, 1.0f},
           {"F ", "O2         ", 0.25f, 0.25f, 0.25f, 1.0f}},
          {"Zincite",
           hexagonal(3.248734f, 3.248737f, 5.204844f),
           2,
           {"ZN", "ZN1        ", 0.333333f, 0.666667f, 0.5f, 1.0f},
           {"O ", "O2         ", 0.333333f, 0.666667f, 0.8805f, 1.0f}}}},
        {"cpd2.exp",
         {{"corundum",
           hexagonal(4.757563f, 4.757572f, 12.98743f),
           2,
           {"AL", "AL1        ", 0.0f, 0.0f, 0.35228f, 1.0f},
           {"O ", "O2         ", 0.3064f, 0.0f, 0.25f, 1.0f}},
          {"Fluorite",
           orthogonal(5.462071f, 5.462071f, 5.462071f),
           2,
           {"CA", "CA1        ", 0.0f, 0.0f, 0.0f, 1.0f},
           {"F ", "O2         ", 0.25f, 0.25f, 0.25f, 1.0f}},
          {"Zincite",
           hexagonal(3.248624f, 3.248626f, 5.204726f),
           2,
           {"ZN", "ZN1        ", 0.333333f, 0.666667f, 0.5f, 1.0f},
           {"O ", "O2         ", 0.333333f, 0.666667f, 0.8805f, 1.0f}},
          {"Brucite",
           hexagonal(3.146065f, 3.146065f, 4.766419f),
           3,
           {"MG", "MG1        ", 0.0f, 0.0f, 0.0f, 1.0f},
           {"H ", "H3         ", 0.333333f, 0.666667f, 0.43f, 1.0f}}}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Opened in binary mode so that the line ends reach the reader as they are; it counts
        // bytes and handles CR itself.
        std::filebuf file;
        ASSERT_NE(file.open(folder / f.name, std::ios::in | std::ios::binary), nullptr);
        const auto phases = read_exp_phases(file);
        ASSERT_EQ(phases.size(), f.phases.size());
        for (std::size_t p = 0; p < phases.size(); ++p) {
            const exp_phase& got = phases[p];
            const real_phase& want = f.phases[p];
            EXPECT_EQ(got.phase_name, want.name);
            const unit_cell& c = got.crystal.cell;
            const std::array<float, 6> cell = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
            EXPECT_EQ(cell, want.cell) << want.name;
            ASSERT_EQ(got.crystal.natoms, want.natoms) << want.name;
            const auto& atoms = got.crystal.atoms;
            // Every phase in the table has at least one atom, otherwise this would wrap round to a
            // huge index. For 45 atoms the last index is 44.
            const auto last = static_cast<std::size_t>(want.natoms - 1);
            // The indexing relies on the list being as long as the count just checked.
            for (const auto& [atom, expected] :
                 {std::pair{atoms[0], want.first}, std::pair{atoms[last], want.last}}) {
                // The element comes from its own field and not from the label: the last atom of
                // Fluorite is F although its label is O2.
                EXPECT_EQ(c_text(atom.element), expected.element) << want.name;
                EXPECT_EQ(c_text(atom.label), expected.label) << want.name;
                const std::array<float, 4> values = {atom.x, atom.y, atom.z, atom.occupancy};
                const std::array<float, 4> wanted = {expected.x, expected.y, expected.z,
                                                     expected.occupancy};
                EXPECT_EQ(values, wanted) << want.name << " " << expected.label;
            }
        }
    }
}

// --- cut anywhere

// The experiment file cut anywhere: never more phases than are whole, never a fault.
TEST(BadInput, ExperimentFileCutAnywhere) {
    auto records = test::phase_block(
        1, "quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120},
        {{"SI", 0.4697, 0, 0, 1, "SI1", 3}, {"O ", 0.4135, 0.2669, 0.1191, 1, "O2", 6}});
    const auto second = test::phase_block(2, "halite", {5.6402, 5.6402, 5.6402, 90, 90, 90},
                                          {{"NA", 0, 0, 0, 1, "NA1", 4}});
    records.insert(records.end(), second.begin(), second.end());
    // With the empty line end each cut falls inside a record or exactly between two; the others
    // add cuts within the line end itself.
    for (const std::string line_end : {"\r\n", "\n", ""}) {
        const std::string whole = test::build_exp(records, line_end);
        std::size_t previous = 0;
        // Every length from 0 to the whole file is tried, so each byte is once the last.
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            std::stringbuf file(whole.substr(0, length), std::ios::in);
            const std::size_t count = read_exp_phases(file).size();
            ASSERT_LE(count, 2u) << length;
            // A phase once complete must stay counted when more bytes follow. The number may rise
            // from 0 to 1 to 2 but never fall back.
            ASSERT_GE(count, previous) << "a longer file lost a phase at " << length;
            previous = count;
        }
        // Makes sure that the loop really got to both phases; a reader that found none would pass
        // the two checks above.
        EXPECT_EQ(previous, 2u);
    }
}

} // namespace
} // namespace peld
