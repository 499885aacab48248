/*
 * Settles which phase of an experiment file supplies the cell and atoms for a map. Both public
 * functions go through phase_index, which returns a position counted from 1, or 0 when there are
 * no phases. An interactive run lists the phases and may ask, while a batch run follows the
 * request. choose_crystal also opens and reads the file, and keeps it open so that the space group
 * can be read from it in a second pass.
 */
#include "driver/crystal_choice.hpp"

#include "driver/console.hpp"
#include "driver/file_lookup.hpp"
#include "geometry/space_group.hpp"
#include "input/experiment_file.hpp"
#include "input/space_group_record.hpp"
#include "model/fatal.hpp"
#include "text/ascii_case.hpp"
#include "text/printf_fields.hpp"

#include <fstream>
#include <vector>

namespace peld {

namespace {

void print_listing(console& con, const std::vector<exp_phase>& phases) {
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const exp_phase& p = phases[i];
        const unit_cell& cell = p.crystal.cell;
        // Appended piece by piece: g++ 12 warns wrongly on "literal" + std::string&&.
        std::string text = "Phase ";
        // The number shown is the place in the list, not the phase's own phase_number; ask_phase
        // and -phase count the same way.
        text += int_text(static_cast<std::int64_t>(i + 1));
        text += ": Phase Name = ";
        text += p.phase_name;
        text += "\nCell:";
        for (const float value : {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma}) {
            text += ' ';
            text += fixed_text(value, 9, 4);
        }
        text += "\nNumber of atoms in asymmetric unit: ";
        text += int_text(p.crystal.natoms);
        text += '\n';
        con.print(text);
    }
}

// A number outside 1 to `count` asks again; so does a word that is no number, which the console
// discards with the rest of its line.
std::size_t ask_phase(console& con, int count) {
    const std::string prompt =
        "Which phase is the fourier map from (1 - " + int_text(count) + "): ";
    // Only an answer in range leaves the loop; at end of input the console ends the run, so it
    // cannot spin.
    for (;;) {
        con.print(prompt);
        const auto answer = con.read_int();
        if (answer && *answer >= 1 && *answer <= count) return static_cast<std::size_t>(*answer);
    }
}

// Needs at least one phase, as the last resort is phase 1; phase_index deals with an empty list
// before calling.
std::size_t pick_phase(const std::vector<exp_phase>& phases, const phase_request& request,
                       const std::string& file_name) {
    const int count = static_cast<int>(phases.size());
    if (request.number) {
        const std::int32_t n = *request.number;
        if (n < 1 || n > count)
            fail_on_stderr("Phase " + int_text(n) + " is not in the experiment file (1 - " +
                           int_text(count) + ").\n");
        return static_cast<std::size_t>(n);
    }
    // Maps and experiment files do not agree on the case of a phase name.
    const std::string_view word = first_word(request.map_phase);
    // An empty word is not compared, or it would match a phase without a name. With phases alpha
    // and beta and the map text "beta  second phase", the word is beta, found at i = 1, and 2 is
    // returned.
    if (!word.empty())
        for (std::size_t i = 0; i < phases.size(); ++i)
            if (equal_in_any_case(phases[i].phase_name, word)) return i + 1;
    // A single phase is taken without a warning even when its name differs, since there was
    // nothing to choose between.
    if (count >= 2 && request.warn)
        request.warn("No phase of " + file_name + " is named " +
                     (word.empty() ? std::string("(none)") : std::string(word)) +
                     "; phase 1 is used.\n");
    return 1;
}

// The space group of the phase numbered `number`: P 1 without its record, and P 1 with a
// warning when its symbol cannot be understood.
space_group_setting space_group_of(std::streambuf& file, std::optional<int> number,
                                   const warning_sink& warn) {
    // Reading the phases has moved the position in the file, so the search starts again from the
    // beginning. A phase without a number, or a failed seek, gives the default setting.
    if (!number || file.pubseekpos(0, std::ios::in) != std::streampos(0)) return {};
    const std::optional<std::string> symbol = read_space_group_symbol(file, *number);
    if (!symbol) return {};
    if (auto setting = find_space_group(*symbol)) return *setting;
    if (warn) warn(space_group_not_recognised(*symbol));
    return {};
}

// The phase to take, from 1; 0 when the file holds none.
std::size_t phase_index(const std::vector<exp_phase>& phases, bool batch,
                        const phase_request& request, console& con, const std::string& file_name) {
    const int count = static_cast<int>(phases.size());
    if (!batch) con.print("Number of phases found in EXP file: " + int_text(count) + "\n");
    if (count == 0) {
        if (!batch)
            con.print("No phase information. Setting unit cell to zero.\n"
                      "This may make sone output formats unreadable.\n");
        else if (request.warn)
            request.warn("No phase in " + file_name +
                         "; the cell is zero and there are no atoms.\n");
        // Callers must test for 0 before they subtract 1 to index the list.
        return 0;
    }
    if (batch) return pick_phase(phases, request, file_name);
    print_listing(con, phases);
    // A lone phase is listed but not asked about.
    return count >= 2 ? ask_phase(con, count) : 1;
}

} // namespace

crystal_source choose_crystal(const std::string& expnam, bool batch, const phase_request& request,
                              console& con) {
    std::filebuf file;
    const std::optional<std::string> name = open_experiment_file(file, expnam);
    if (!name) {
        if (!batch)
            con.print("Can't find " + experiment_file_upper_name(expnam) +
                      ".\n"
                      "Can't get unit cell information.\n"
                      "Setting unit cell to zero.\n"
                      "This may make some output formats unreadable.\n");
        else if (request.warn)
            request.warn("Can't find " + experiment_file_upper_name(expnam) +
                         "; the cell is zero and there are no atoms.\n");
        return {};
    }
    std::vector<exp_phase> phases = read_exp_phases(file);
    const std::size_t chosen = phase_index(phases, batch, request, con, *name);
    // The file name is still returned, so a file without phases can be told from a missing one.
    if (chosen == 0) return {{}, name, std::nullopt};
    // Only the crystal is moved out; the element's phase_name and phase_number are still read
    // below.
    crystal_source source{std::move(phases[chosen - 1].crystal), name, std::nullopt};
    const std::string& chosen_name = phases[chosen - 1].phase_name;
    // With phases alpha and beta and a map that names beta, -phase 1 sets alpha here, while -phase
    // 2 leaves the name unset.
    if (batch && request.number && !equal_in_any_case(chosen_name, first_word(request.map_phase)))
        source.phase_name = chosen_name;
    // The lookup goes by the phase's own number, not by its place in the list.
    if (request.symmetry)
        source.crystal.symmetry =
            space_group_of(file, phases[chosen - 1].phase_number, request.warn);
    return source;
}

// Takes the list by value because the chosen crystal is moved out of it. With no file at hand,
// request.symmetry has no effect here.
crystal_model choose_phase(std::vector<exp_phase> phases, bool batch, const phase_request& request,
                           console& con, const std::string& file_name) {
    const std::size_t chosen = phase_index(phases, batch, request, con, file_name);
    return chosen == 0 ? crystal_model{} : std::move(phases[chosen - 1].crystal);
}

} // namespace peld
