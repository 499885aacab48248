#include "input/experiment_file.hpp"

#include "driver/console.hpp"
#include "driver/number_scan.hpp"
#include "fatal.hpp"
#include "file_names.hpp"
#include "number_format.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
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

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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

std::string first_word(const char* text) {
    const char* first = skip_space(text);
    const char* last = first;
    while (*last != '\0' && !is_space(*last)) ++last;
    return std::string(first, last);
}

void read_atom(const exp_record& record, exp_atom& atom) {
    std::copy_n(column(record, ELEMENT_COLUMN), 2, atom.element.begin());
    atom.element[2] = '\0';
    std::copy_n(column(record, LABEL_COLUMN), LABEL_COLUMNS, atom.label.begin());
    atom.label[LABEL_COLUMNS] = ' ';
    atom.label[LABEL_COLUMNS + 1] = '\0';
    // A label that begins with digits must not run on from the occupancy.
    exp_record cut = record;
    cut[LABEL_COLUMN - 1] = '\0';
    read_reals(column(cut, COORDINATES_COLUMN), {&atom.x, &atom.y, &atom.z, &atom.occupancy});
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
    phase.phase_name = first_word(column(reader.record(), NAME_COLUMN));

    if (!reader.search(SHORT_KEY_COLUMN, " NATOM")) return false;
    phase.natoms = read_int(column(reader.record(), NAME_COLUMN));
    if (phase.natoms > MAXATOMS) fail_on_stderr(too_many_atoms_message(phase_number, phase.natoms));

    // Two characters only: any record with A and B in columns 7 and 8 holds the edges.
    if (!reader.search(SHORT_KEY_COLUMN, "AB")) return false;
    read_reals(column(reader.record(), CELL_COLUMN), {&phase.a, &phase.b, &phase.c});
    if (!reader.search(SHORT_KEY_COLUMN, "ANGLES")) return false;
    read_reals(column(reader.record(), CELL_COLUMN), {&phase.alpha, &phase.beta, &phase.gamma});

    // The first atom's record, needed whatever the count. Every atom takes two records, and the
    // ones after the first are taken by position.
    if (!reader.search(SHORT_KEY_COLUMN, "AT")) return false;
    for (std::int32_t k = 0; k < phase.natoms; ++k) {
        read_atom(reader.record(), phase.atoms[static_cast<std::size_t>(k)]);
        if (!reader.next()) return false; // the atom's second record
        // The next atom's record; after the last atom the file may end here, the phase is whole.
        const bool more = reader.next();
        if (!more && k + 1 < phase.natoms) return false;
    }
    return true;
}

void print_listing(console& con, const std::vector<exp_phase>& phases) {
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const exp_phase& p = phases[i];
        // Appended piece by piece: g++ 12 warns wrongly on "literal" + std::string&&.
        std::string text = "Phase ";
        text += int_text(static_cast<std::int64_t>(i + 1));
        text += ": Phase Name = ";
        text += p.phase_name;
        text += "\nCell:";
        for (const float value : {p.a, p.b, p.c, p.alpha, p.beta, p.gamma}) {
            text += ' ';
            text += fixed_text(value, 9, 4);
        }
        text += "\nNumber of atoms in asymmetric unit: ";
        text += int_text(p.natoms);
        text += '\n';
        con.print(text);
    }
}

// A number outside 1 to `count` asks again; so does a word that is no number, which the console
// discards with the rest of its line.
std::size_t ask_phase(console& con, int count) {
    const std::string prompt =
        "Which phase is the fourier map from (1 - " + int_text(count) + "): ";
    for (;;) {
        con.print(prompt);
        const auto answer = con.read_int();
        if (answer && *answer >= 1 && *answer <= count) return static_cast<std::size_t>(*answer);
    }
}

void copy_phase(const exp_phase& phase, crystal_model& model) {
    model.a = phase.a;
    model.b = phase.b;
    model.c = phase.c;
    model.alpha = phase.alpha;
    model.beta = phase.beta;
    model.gamma = phase.gamma;
    model.natoms = phase.natoms;
    for (std::int32_t k = 0; k < phase.natoms; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const exp_atom& atom = phase.atoms[i];
        model.x[i] = atom.x;
        model.y[i] = atom.y;
        model.z[i] = atom.z;
        model.occupancy[i] = atom.occupancy;
        model.element[i] = atom.element;
        model.label[i] = atom.label;
    }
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
    // About 30 KB a phase: the table lives on the heap.
    std::vector<exp_phase> table(MAXPHASES);
    std::size_t count = 0;
    record_reader reader(file);
    if (reader.next()) {
        while (count < table.size()) {
            if (has_key(reader.record(), KEY_COLUMN, "    PNAM")) {
                if (!read_phase(reader, table[count], static_cast<int>(count + 1))) break;
                ++count;
            }
            if (!reader.next()) break;
        }
    }
    table.resize(count);
    return table;
}

void read_experiment_file(const std::string& expnam, crystal_model& model, bool batch,
                          console& con) {
    const std::string name = expnam + ".exp";
    const std::string upper_name = with_last_component_upper(name);
    std::filebuf file;
    // Binary, so that CR and LF reach the record reader as they stand.
    if (file.open(name, std::ios::in | std::ios::binary) == nullptr &&
        file.open(upper_name, std::ios::in | std::ios::binary) == nullptr) {
        if (!batch)
            con.print("Can't find " + upper_name +
                      ".\n"
                      "Can't get unit cell information.\n"
                      "Setting unit cell to zero.\n"
                      "This may make some output formats unreadable.\n");
        zero_unit_cell(model);
        return;
    }

    const std::vector<exp_phase> phases = read_exp_phases(file);
    const int count = static_cast<int>(phases.size());
    if (!batch) con.print("Number of phases found in EXP file: " + int_text(count) + "\n");
    if (count == 0) {
        if (!batch)
            con.print("No phase information. Setting unit cell to zero.\n"
                      "This may make sone output formats unreadable.\n");
        zero_unit_cell(model);
        return;
    }

    std::size_t chosen = 1;
    if (!batch) {
        print_listing(con, phases);
        if (count >= 2) chosen = ask_phase(con, count);
    }
    copy_phase(phases[chosen - 1], model);
}

} // namespace peld
