// Writes the fixture maps and experiment files of the Python tests into a folder, with the test
// builders of the C++ suites (junk in every byte a reader must skip, numbered trailers):
//
//   msect1, msect2, msect3   .fclc and .exp: 4 x 3 x 5 points across, down and in sections,
//                            sections along a, b and c in turn, nrho 14 (two values more than a
//                            section's points), records of 140 bytes, an origin off zero and
//                            different divisions along each direction; a triclinic cell, 3 atoms,
//                            space groups C 2/c, P 21/c and P 1
//   badgroup                 .fclc and .exp: msect3's map, a space group no table names
//   oddatom                  .fclc and .exp: msect3's map, atoms of two elements that do not exist
//   misfit                   .fclc and .exp: msect3's map in P 31, whose grid the threefold axis
//                            does not map onto itself
//   bigend                   .fclc and .exp: msect2's, written by a big-endian machine
//   twophase                 .fclc and .exp: two phases, alpha and beta; the map names beta
//   nocell                   .delf alone: a DELF map without an experiment file
//   toomany                  .fclc and .exp: a phase of 1001 atoms, one more than peld takes
//   diff                     .delf and .exp: a difference map over one whole period of an
//                            orthogonal cell (8 x 9 x 10 A, P 1; 13 points along each edge of 12
//                            divisions): two peaks and a hole, two atoms
//
// Every value is different: 100 x section + index in the section + 0.25. The tests work out
// what the values mean from the files' bytes themselves.
//
//   peld_python_fixtures FOLDER
#include "exp_builder.hpp"
#include "map_builder.hpp"

#include <cmath>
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

// Periodic Gaussians of 0.6 A on the cell of `difference_map`, at fractional centres, and a
// ripple that leaves no two neighbours equal.
map_spec difference_map() {
    struct bump {
        double x, y, z, height;
    };
    const bump bumps[] = {{0.25, 0.25, 0.25, 5.0}, {0.5, 0.8, 0.75, 3.0}, {0.7, 0.6, 0.3, -4.0}};
    const double edges[3] = {8.0, 9.0, 10.0};
    map_spec source;
    source.maptyp = "DELF";
    source.phase = "diff";
    source.title = "peld fixture, a difference map";
    source.nxyzi = {12, 12, 12};
    source.nxyzt = {13, 13, 13};
    for (int k = 0; k < 13; ++k) {
        std::vector<float> values;
        for (int j = 0; j < 13; ++j)
            for (int i = 0; i < 13; ++i) {
                const double f[3] = {i / 12.0, j / 12.0, k / 12.0};
                double v = 0.01 * std::sin(2 * M_PI * (f[0] + 2 * f[1] + 3 * f[2]));
                for (const bump& b : bumps) {
                    double d2 = 0;
                    const double c[3] = {b.x, b.y, b.z};
                    for (int a = 0; a < 3; ++a) {
                        const double t = f[a] - c[a];
                        const double nearest = (t - std::round(t)) * edges[a];
                        d2 += nearest * nearest;
                    }
                    v += b.height * std::exp(-d2 / (2 * 0.6 * 0.6));
                }
                values.push_back(static_cast<float>(v));
            }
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
        write_file(folder + "oddatom.fclc", build_map(fixture_map(3)));
        write_file(
            folder + "oddatom.exp",
            peld::test::build_exp(peld::test::phase_block(
                1, "fixture", {7.1, 8.3, 9.7, 78.0, 84.0, 69.0},
                {ATOMS[0], {"QQ", 0.5, 0.5, 0.5, 1.0, "Q1"}, {"Xy", 0.1, 0.2, 0.3, 1.0, "X1"}})));
        write_file(folder + "misfit.fclc", build_map(fixture_map(3)));
        write_file(folder + "misfit.exp", one_phase_exp("P 31"));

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

        write_file(folder + "diff.delf", build_map(difference_map()));
        write_file(folder + "diff.exp",
                   peld::test::build_exp(peld::test::phase_block(
                       1, "diff", {8, 9, 10, 90, 90, 90},
                       {{"C ", 0.25, 0.25, 0.25, 1.0, "C1"}, {"O ", 0.55, 0.8, 0.75, 1.0, "O1"}})));

        map_spec delf = fixture_map(1);
        delf.maptyp = "DELF";
        write_file(folder + "nocell.delf", build_map(delf));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "peld_python_fixtures: %s\n", error.what());
        return 1;
    }
    return 0;
}
