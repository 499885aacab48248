#include "input/experiment_file.hpp"

#include "input/space_group_record.hpp"
#include "model/fatal.hpp"
#include "text/ascii_case.hpp"
#include "text/number_scan.hpp"
#include "text/printf_fields.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace peld {

namespace {

using traits = std::char_traits<char>;

// Columns of the records, counted from 1 as GSAS counts them.
constexpr std::size_t KEY_COLUMN = 5;       // "    PNAM"
constexpr std::size_t SHORT_KEY_COLUMN = 7; // " NATOM", "AB", "ANGLES", "AT"
constexpr std::size_t NAME_COLUMN = 15;     // phase name and atom count
constexpr std::size_t CELL_COLUMN = 13;
constexpr std::size_t ELEMENT_COLUMN = 15;
constexpr std::size_t COORDINATES_COLUMN = 23; // x, y, z, occupancy in four fields of ten
constexpr std::size_t LABEL_COLUMN = 63;
// Column 73 belongs to the site multiplicity, right-aligned in 73-74: a multiplicity of ten or
// more puts a digit there. The label takes the ten columns before it and a blank.
constexpr std::size_t LABEL_COLUMNS = 10;

const char* skip_space(const char* text) {
    while (is_space(*text)) ++text;
    return text;
}

const char* column(const exp_record& record, std::size_t number) {
    return record.data() + number - 1;
}

bool has_key(const exp_record& record, std::size_t at, std::string_view key) {
    return std::string_view(column(record, at), key.size()) == key;
}

// The text runs to the NUL after the bytes of the record, so no number reads past them.
std::int32_t read_int(const char* text) {
    return scan_int(std::string_view(skip_space(text))).value;
}

// Each value as "%f" reads it: white space skipped, then the longest number that strtof takes,
// rounded once to float. The first value without a number and all after it are 0.
void read_reals(const char* text, std::initializer_list<float*> values) {
    bool reading = true;
    for (float* value : values) {
        *value = 0.0f;
        if (!reading) continue;
        char* end = nullptr;
        const float number = std::strtof(text, &end);
        if (end == text) {
            reading = false;
            continue;
        }
        *value = number;
        text = end;
    }
}

atom_record read_atom(const exp_record& record) {
    atom_record atom;
    atom.element.assign(column(record, ELEMENT_COLUMN), 2);
    atom.label.assign(column(record, LABEL_COLUMN), LABEL_COLUMNS);
    atom.label += ' ';
    // A label that begins with digits must not run on from the occupancy.
    exp_record cut = record;
    cut[LABEL_COLUMN - 1] = '\0';
    read_reals(column(cut, COORDINATES_COLUMN), {&atom.x, &atom.y, &atom.z, &atom.occupancy});
    return atom;
}

// The records in turn. Once a read has met the end of the file, no record is read or examined
// any more, so no search can run past the end.
class record_reader {
  public:
    explicit record_reader(std::streambuf& file) : file_(file) {}

    bool next() {
        if (!ended_ && read_exp_record(record_, file_)) ended_ = true;
        return !ended_;
    }

    // Reads on from the record after the current one until one has `key` at column `at`.
    bool search(std::size_t at, std::string_view key) {
        while (next())
            if (has_key(record_, at, key)) return true;
        return false;
    }

    const exp_record& record() const { return record_; }

  private:
    std::streambuf& file_;
    exp_record record_{};
    bool ended_ = false;
};

std::string too_many_atoms_message(int phase_number, std::int32_t natoms) {
    return "Error: Phase " + int_text(phase_number) + " has " + int_text(natoms) +
           " atoms.\nCan't handle more than " + int_text(MAXATOMS) +
           " atoms.\nRecompile after increasing MAXATOMS.\n";
}

// From its PNAM record, the current one. False when the end of the file cuts the phase short.
bool read_phase(record_reader& reader, exp_phase& phase, int phase_number) {
    phase.phase_name = first_word(column(reader.record(), NAME_COLUMN)); // up to its NUL
    phase.phase_number = exp_phase_number(reader.record());

    if (!reader.search(SHORT_KEY_COLUMN, " NATOM")) return false;
    crystal_model& crystal = phase.crystal;
    crystal.natoms = read_int(column(reader.record(), NAME_COLUMN));
    if (crystal.natoms > MAXATOMS)
        fail_on_stderr(too_many_atoms_message(phase_number, crystal.natoms));
    unit_cell& cell = crystal.cell;

    // Two characters only: any record with A and B in columns 7 and 8 holds the edges.
    if (!reader.search(SHORT_KEY_COLUMN, "AB")) return false;
    read_reals(column(reader.record(), CELL_COLUMN), {&cell.a, &cell.b, &cell.c});
    if (!reader.search(SHORT_KEY_COLUMN, "ANGLES")) return false;
    read_reals(column(reader.record(), CELL_COLUMN), {&cell.alpha, &cell.beta, &cell.gamma});

    // A phase without atoms has no atom record to find: a search for one would run on into the
    // next phase's atoms and past its PNAM record. The scan goes on from the ANGLES record.
    if (crystal.natoms <= 0) return true;
    // The first atom's record. Every atom takes two records, and the ones after the first are
    // taken by position.
    if (!reader.search(SHORT_KEY_COLUMN, "AT")) return false;
    crystal.atoms.reserve(static_cast<std::size_t>(crystal.natoms));
    for (std::int32_t k = 0; k < crystal.natoms; ++k) {
        crystal.atoms.push_back(read_atom(reader.record()));
        if (!reader.next()) return false; // the atom's second record
        // The next atom's record; after the last atom the file may end here, the phase is whole.
        const bool more = reader.next();
        if (!more && k + 1 < crystal.natoms) return false;
    }
    return true;
}

} // namespace

bool read_exp_record(exp_record& record, std::streambuf& file) {
    const auto got = static_cast<std::size_t>(
        std::max<std::streamsize>(0, file.sgetn(record.data(), EXP_RECORD_BYTES)));
    record[got] = '\0';
    if (got < EXP_RECORD_BYTES) return true;
    const traits::int_type next = file.sgetc();
    if (traits::eq_int_type(next, traits::to_int_type('\n'))) {
        file.sbumpc();
    } else if (traits::eq_int_type(next, traits::to_int_type('\r'))) {
        file.sbumpc();
        file.sbumpc(); // the LF of a CR LF pair, not looked at
    }
    return false;
}

std::vector<exp_phase> read_exp_phases(std::streambuf& file) {
    std::vector<exp_phase> phases;
    record_reader reader(file);
    if (reader.next()) {
        while (phases.size() < MAXPHASES) {
            if (has_key(reader.record(), KEY_COLUMN, "    PNAM")) {
                exp_phase phase;
                if (!read_phase(reader, phase, static_cast<int>(phases.size() + 1))) break;
                phases.push_back(std::move(phase));
            }
            if (!reader.next()) break;
        }
    }
    return phases;
}

} // namespace peld
