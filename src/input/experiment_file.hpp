#pragma once
// The GSAS experiment file `expnam`.exp: text in 80-byte records, each followed by LF, CR LF or
// nothing. Only the phases' names, cells and atoms are read.
#include "input/crystal_model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

namespace peld {

class console;

inline constexpr std::size_t EXP_RECORD_BYTES = 80;

// One record and the NUL written directly after the bytes read.
using exp_record = std::array<char, EXP_RECORD_BYTES + 1>;

// Reads the next record. A line end is recognised only right after the 80th byte: LF is
// consumed; CR is consumed together with the byte after it, whatever that is; any other byte is
// left to begin the next record. Returns true when the read met the end of the file, that is,
// fewer than 80 bytes were left (a read error counts as the end). A record of exactly 80 bytes
// at the very end is complete; only the next read meets the end.
bool read_exp_record(exp_record& record, std::streambuf& file);

struct exp_atom {
    std::array<char, 3> element{}; // columns 15-16 as they stand
    std::array<char, 12> label{};  // columns 63-72 as they stand, then a blank
    float x = 0, y = 0, z = 0, occupancy = 0;
};

struct exp_phase {
    std::string phase_name; // the first word from column 15 of its PNAM record; may be empty
    float a = 0, b = 0, c = 0;
    float alpha = 0, beta = 0, gamma = 0;
    std::int32_t natoms = 0; // as read; 0 or less means no atoms
    std::array<exp_atom, MAXATOMS> atoms{};
};

// The phases of the file, in order, each read through its last atom: at most MAXPHASES, and the
// records after the last of them are not read. A phase that the end of the file cuts short is
// not counted and ends the reading. A phase of more than MAXATOMS atoms ends the run.
std::vector<exp_phase> read_exp_phases(std::streambuf& file);

// Fills `model` with the cell and atoms of the map's phase (asked for in an interactive run when
// the file holds several; the first in a batch run), or puts it into the zero state when the file
// is missing or holds no phase. A phase of more than MAXATOMS atoms ends the run.
void read_experiment_file(const std::string& expnam, crystal_model& model, bool batch,
                          console& con);

} // namespace peld
