#pragma once
// Builds GSAS experiment files for fixtures: each record padded (or cut) to 80 characters and
// followed by the chosen line end ("\n", "\r\n" or nothing).
#include <array>
#include <string>
#include <vector>

namespace peld::test {

std::string build_exp(const std::vector<std::string>& records,
                      const std::string& line_end = "\r\n");

// The records of one phase in the columns GSAS writes: PNAM, NATOM, ABC, ANGLES and two records
// per atom ("AT  nA" with element, x, y, z, occupancy and label; "AT  nB" with Uiso). The atom
// number keeps its three columns (atom 1000 is written as 0).
struct exp_atom {
    std::string element; // two columns, e.g. "O " or "SI"
    double x, y, z, occupancy;
    std::string label; // up to ten columns
    int multiplicity = 1;
};

std::vector<std::string> phase_records(int phase_number, const std::string& name,
                                       const std::array<double, 6>& cell,
                                       const std::vector<exp_atom>& atoms);

// A phase as GSAS lays it out in a file: the records above, then records of its own that follow
// the atoms there (cell volume, space group). The reader takes every atom as two records and
// looks at the record after the last atom's two only, so phases written back to back without
// these would hide the next PNAM.
std::vector<std::string> phase_block(int phase_number, const std::string& name,
                                     const std::array<double, 6>& cell,
                                     const std::vector<exp_atom>& atoms);

} // namespace peld::test
