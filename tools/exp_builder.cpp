/*
 * Formats crystal phases as fixed-column text records and joins records into the bytes of an
 * experiment file. Phase records are made without padding, and phase_block extends the list from
 * phase_records; build_exp then brings each record to its full width. Records of several phases
 * can therefore be put in one list before that last step.
 */
#include "exp_builder.hpp"

#include <cstdio>

namespace peld::test {

std::string build_exp(const std::vector<std::string>& records, const std::string& line_end) {
    std::string text;
    for (std::string record : records) {
        // Both pads and cuts, so with "\r\n" each record takes exactly 82 bytes, the last one
        // included.
        record.resize(80, ' ');
        text += record + line_end;
    }
    return text;
}

std::vector<std::string> phase_records(int phase_number, const std::string& name,
                                       const std::array<double, 6>& cell,
                                       const std::vector<exp_atom>& atoms) {
    char line[160];
    // Columns 1-4 hold the key; past nine phases it is cut to keep every later column in place.
    const std::string key = ("CRS" + std::to_string(phase_number)).substr(0, 4);
    std::vector<std::string> records;
    records.push_back(key + "    PNAM  " + name);
    std::snprintf(line, sizeof line, "%s   NATOM  %5d", key.c_str(), int(atoms.size()));
    records.push_back(line);
    std::snprintf(line, sizeof line, "%s  ABC   %10.6f%10.6f%10.6f    N    0", key.c_str(), cell[0],
                  cell[1], cell[2]);
    records.push_back(line);
    std::snprintf(line, sizeof line, "%s  ANGLES  %9.4f %9.4f %9.4f", key.c_str(), cell[3], cell[4],
                  cell[5]);
    records.push_back(line);
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const exp_atom& atom = atoms[k];
        // The widths add up to 78 columns, within the 80 that build_exp keeps. Element and label
        // are both padded and cut, but a number wider than its field, such as 1000.000000, would
        // push later columns right.
        std::snprintf(line, sizeof line,
                      "%s  AT%3dA  %-2.2s      %10.6f%10.6f%10.6f%10.6f%-10.10s%2d 000",
                      key.c_str(), int((k + 1) % 1000), atom.element.c_str(), atom.x, atom.y,
                      atom.z, atom.occupancy, atom.label.c_str(), atom.multiplicity);
        records.push_back(line);
        std::snprintf(line, sizeof line, "%s  AT%3dB  0.025000", key.c_str(), int((k + 1) % 1000));
        records.push_back(line);
    }
    return records;
}

std::vector<std::string> phase_block(int phase_number, const std::string& name,
                                     const std::array<double, 6>& cell,
                                     const std::vector<exp_atom>& atoms) {
    std::vector<std::string> records = phase_records(phase_number, name, cell, atoms);
    // Taken from the first record so that a key cut to four characters is the same throughout the
    // block.
    const std::string key = records.front().substr(0, 4);
    records.push_back(key + "  CELVOL        100.000          0.010");
    records.push_back(key + "  SG SYM  P 1");
    return records;
}

} // namespace peld::test
