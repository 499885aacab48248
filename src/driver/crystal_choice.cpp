#include "driver/crystal_choice.hpp"

#include "driver/console.hpp"
#include "driver/file_lookup.hpp"
#include "input/experiment_file.hpp"
#include "printf_fields.hpp"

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
    for (;;) {
        con.print(prompt);
        const auto answer = con.read_int();
        if (answer && *answer >= 1 && *answer <= count) return static_cast<std::size_t>(*answer);
    }
}

} // namespace

crystal_model choose_crystal(const std::string& expnam, bool batch, console& con) {
    std::filebuf file;
    if (!open_experiment_file(file, expnam)) {
        if (!batch)
            con.print("Can't find " + experiment_file_upper_name(expnam) +
                      ".\n"
                      "Can't get unit cell information.\n"
                      "Setting unit cell to zero.\n"
                      "This may make some output formats unreadable.\n");
        return {};
    }
    return choose_phase(read_exp_phases(file), batch, con);
}

crystal_model choose_phase(std::vector<exp_phase> phases, bool batch, console& con) {
    const int count = static_cast<int>(phases.size());
    if (!batch) con.print("Number of phases found in EXP file: " + int_text(count) + "\n");
    if (count == 0) {
        if (!batch)
            con.print("No phase information. Setting unit cell to zero.\n"
                      "This may make sone output formats unreadable.\n");
        return {};
    }

    std::size_t chosen = 1;
    if (!batch) {
        print_listing(con, phases);
        if (count >= 2) chosen = ask_phase(con, count);
    }
    return std::move(phases[chosen - 1].crystal);
}

} // namespace peld
