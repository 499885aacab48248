// Writes the fixture maps and experiment files of the Python tests into a folder, with the test
// builders of the C++ suites (junk in every byte a reader must skip, numbered trailers):
//
//   msect1, msect2, msect3   .fclc and .exp: 4 x 3 x 5 points across, down and in sections,
//                            sections along a, b and c in turn, nrho 14 (two values more than a
//                            section's points), records of 140 bytes, an origin off zero and
//                            different divisions along each direction; a triclinic cell, 3 atoms,
//                            space groups C 2/c, P 21/c and P 1
//   badgroup                 .fclc and .exp: msect3's map, a space group no table names
//   bigend                   .fclc and .exp: msect2's, written by a big-endian machine
//   twophase                 .fclc and .exp: two phases, alpha and beta; the map names beta
//   nocell                   .delf alone: a DELF map without an experiment file
//   toomany                  .fclc and .exp: a phase of 1001 atoms, one more than peld takes
//
// Every value is different: 100 x section + index in the section + 0.25. The tests work out
// what the values mean from the files' bytes themselves.
//
//   peld_python_fixtures FOLDER
#include "exp_builder.hpp"
#include "map_builder.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace {

using peld::test::exp_atom;
using peld::test::map_spec;

map_spec fixture_map(std::int32_t msect) {
    map_spec source;
    source.phase = "fixture";
    source.title = "peld fixture, sections along axis " + std::to_string(msect);
    source.msect = msect;
    source.nxyzt = {4, 3, 5};
    source.nxyzi = {8, 6, 10};
    source.nxyzo = {1, -2, 3};
    source.nrho = 14;
    source.record_size = 140;
    source.rmax = 420.0f;
    source.rmin = 0.25f;
    source.srho = 1.0f;
    for (int s = 0; s < 5; ++s) {
        std::vector<float> values;
        for (int p = 0; p < 14; ++p) values.push_back(100.0f * s + p + 0.25f);
        source.sections.push_back(values);
    }
    return source;
}

const std::vector<exp_atom> ATOMS = {
    {"SI", 0.4697, 0.0, 0.0, 1.0, "SI1"},
    {"O ", 0.4135, 0.2669, 0.1191, 1.0, "O1"},
    {"C ", 0.125, 0.5, 0.75, 0.5, "C(12)x"},
};

// One phase of a triclinic cell and the atoms above, in the space group `symbol` (only a
// symbol: the operations need not suit the cell).
std::string one_phase_exp(const std::string& symbol) {
    std::vector<std::string> records =
        peld::test::phase_block(1, "fixture", {7.1, 8.3, 9.7, 78.0, 84.0, 69.0}, ATOMS);
    records.back() = "CRS1  SG SYM  " + symbol;
    return peld::test::build_exp(records);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peld_python_fixtures FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    try {
        using peld::test::build_map;
        using peld::test::write_file;
        const char* groups[] = {"C 2/c", "P 21/c", "P 1"};
        for (std::int32_t msect = 1; msect <= 3; ++msect) {
            const std::string name = folder + "msect" + std::to_string(msect);
            write_file(name + ".fclc", build_map(fixture_map(msect)));
            write_file(name + ".exp", one_phase_exp(groups[msect - 1]));
        }
        write_file(folder + "badgroup.fclc", build_map(fixture_map(3)));
        write_file(folder + "badgroup.exp", one_phase_exp("Q 99 z"));

        map_spec big = fixture_map(2);
        big.big_endian = true;
        write_file(folder + "bigend.fclc", build_map(big));
        write_file(folder + "bigend.exp", one_phase_exp("P 21/c"));

        map_spec two = fixture_map(3);
        two.phase = "beta  second phase";
        write_file(folder + "twophase.fclc", build_map(two));
        std::vector<std::string> records =
            peld::test::phase_block(1, "alpha", {5, 6, 7, 90, 90, 90}, {ATOMS[0]});
        const std::vector<std::string> second =
            peld::test::phase_block(2, "beta", {8, 9, 10, 90, 100, 90}, {ATOMS[1], ATOMS[2]});
        records.insert(records.end(), second.begin(), second.end());
        write_file(folder + "twophase.exp", peld::test::build_exp(records));

        write_file(folder + "toomany.fclc", build_map(fixture_map(3)));
        write_file(folder + "toomany.exp", peld::test::build_exp(peld::test::phase_block(
                                               1, "fixture", {7.1, 8.3, 9.7, 78.0, 84.0, 69.0},
                                               std::vector<exp_atom>(1001, ATOMS[0]))));

        map_spec delf = fixture_map(1);
        delf.maptyp = "DELF";
        write_file(folder + "nocell.delf", build_map(delf));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "peld_python_fixtures: %s\n", error.what());
        return 1;
    }
    return 0;
}
