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
// per atom ("AT  nA" with element, x, y, z, occupancy and label; "AT  nB" with Uiso).
struct exp_atom {
    std::string element; // two columns, e.g. "O " or "SI"
    double x, y, z, occupancy;
    std::string label; // up to ten columns
    int multiplicity = 1;
};

std::vector<std::string> phase_records(int phase_number, const std::string& name,
                                       const std::array<double, 6>& cell,
                                       const std::vector<exp_atom>& atoms);

} // namespace peld::test
