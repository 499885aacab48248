#pragma once
// The crystal structure that goes with the map: the unit cell and the atoms of the map's phase,
// as the experiment file gives them.
#include "model/symmetry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peld {

inline constexpr int MAXATOMS = 1000; // atoms of one phase; more ends the run
inline constexpr int MAXPHASES = 10;  // phases read from an experiment file; later ones are ignored

struct unit_cell {
    float a = 0, b = 0, c = 0;            // Angstrom
    float alpha = 0, beta = 0, gamma = 0; // degrees
};

// The texts hold the file's columns byte for byte; the text outputs end them at a NUL byte, as a
// C string reads them.
struct atom_record {
    std::string element;       // columns 15-16
    std::string label;         // columns 63-72, then a blank
    float x = 0, y = 0, z = 0; // fractional
    float occupancy = 0;
};

struct crystal_model {
    unit_cell cell;
    std::int32_t natoms = 0;        // as read; 0 or less: no atoms
    std::vector<atom_record> atoms; // natoms of them, or none
    // The space group, for the outputs that carry symmetry; P 1 for the others, which never read
    // the experiment file's symbol.
    space_group_setting symmetry;
};

// A phase of the experiment file: its name (the first word of its PNAM record; may be empty),
// its number as the keys of its records give it ("CRSn"; none when they give no digit 1 to 9)
// and its structure.
struct exp_phase {
    std::string phase_name;
    std::optional<int> phase_number;
    crystal_model crystal;
};

// The fallback when the experiment file gives no cell: a zero cell and no atoms.
inline void zero_unit_cell(crystal_model& model) {
    model.cell = {};
    model.natoms = 0;
    model.atoms.clear();
}

// A text field up to its first NUL byte.
inline std::string_view c_text(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

} // namespace peld
