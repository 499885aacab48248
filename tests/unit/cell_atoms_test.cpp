// The atoms of the whole cell: images moved into [0, 1), special positions and shared sites
// listed once, duplicates found through the cell's faces, and alpha-quartz in GSAS's setting of
// P 32 2 1, worked out by hand from the six operations of the International Tables.
#include "geometry/cell_atoms.hpp"

#include "geometry/space_group.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace peld {
namespace {

struct position {
    std::string element;
    double x, y, z;
};

space_group_setting group(const char* symbol) {
    const std::optional<space_group_setting> g = find_space_group(symbol);
    EXPECT_TRUE(g.has_value()) << symbol;
    return g ? *g : p1_setting();
}

atom_record atom(const char* element, float x, float y, float z) {
    return {element, std::string(element) + "1", x, y, z, 1.0f};
}

// The listed atoms are the expected ones, in any order, each coordinate within 1e-6.
void expect_positions(const std::vector<atom_record>& got, const std::vector<position>& want) {
    ASSERT_EQ(got.size(), want.size());
    std::vector<bool> used(got.size(), false);
    for (const position& w : want) {
        bool found = false;
        for (std::size_t n = 0; n < got.size() && !found; ++n) {
            const atom_record& g = got[n];
            if (used[n] || g.element != w.element) continue;
            if (std::fabs(g.x - w.x) < 1e-6 && std::fabs(g.y - w.y) < 1e-6 &&
                std::fabs(g.z - w.z) < 1e-6)
                used[n] = found = true;
        }
        EXPECT_TRUE(found) << w.element << " at " << w.x << ", " << w.y << ", " << w.z;
    }
    for (const atom_record& g : got) {
        for (const float f : {g.x, g.y, g.z}) {
            EXPECT_GE(f, 0.0f);
            EXPECT_LT(f, 1.0f);
        }
    }
}

const cell_matrices CUBIC_TEN = build_cell_matrices({10, 10, 10, 90, 90, 90});

TEST(CellAtoms, ImagesAreMovedIntoTheCell) {
    // P 1: a lattice translation only. -1e-9 is 1 - 1e-9 in the cell, which as a float is 1: 0.
    const std::vector<atom_record> listed = atoms_in_cell(
        {atom("SI", 1.25f, -0.25f, 0.5f), atom("O", -1e-9f, 2.0f, -3.5f)}, p1_setting(), CUBIC_TEN);
    expect_positions(listed, {{"SI", 0.25, 0.75, 0.5}, {"O", 0, 0, 0.5}});
    EXPECT_EQ(listed[0].label, "SI1");
    EXPECT_EQ(listed[1].occupancy, 1.0f);
}

TEST(CellAtoms, SpecialPositionsAreListedOnceAndSharedSitesByAtom) {
    // P -1: x and -x. A general position has two images, a centre of symmetry one. FE and MG
    // sharing a site (a mixed site of the file) are two atoms there, both listed.
    const std::vector<atom_record> listed =
        atoms_in_cell({atom("C", 0.1f, 0.2f, 0.3f), atom("N", 0.5f, 0.0f, 0.5f),
                       atom("FE", 0.25f, 0.5f, 0.75f), atom("MG", 0.25f, 0.5f, 0.75f)},
                      group("P -1"), CUBIC_TEN);
    expect_positions(listed, {{"C", 0.1, 0.2, 0.3},
                              {"C", 0.9, 0.8, 0.7},
                              {"N", 0.5, 0, 0.5},
                              {"FE", 0.25, 0.5, 0.75},
                              {"FE", 0.75, 0.5, 0.25},
                              {"MG", 0.25, 0.5, 0.75},
                              {"MG", 0.75, 0.5, 0.25}});
}

TEST(CellAtoms, DuplicatesAreFoundThroughTheFacesOfTheCell) {
    // With b = 10 A, y = 0.0004 and its image -0.0004 (0.9996 in the cell) are 0.008 A apart
    // through the face y = 0: one atom. At y = 0.0006 they are 0.012 A apart: two.
    const std::vector<atom_record> listed =
        atoms_in_cell({atom("S", 0.5f, 0.0004f, 0.0f), atom("P", 0.25f, 0.0006f, 0.0f)},
                      group("P -1"), CUBIC_TEN);
    expect_positions(listed,
                     {{"S", 0.5, 0.0004, 0}, {"P", 0.25, 0.0006, 0}, {"P", 0.75, 0.9994, 0}});
}

TEST(CellAtoms, QuartzInTheSettingOfGsas) {
    // P 32 2 1: (x, y, z), (-y, x - y, z + 2/3), (-x + y, -x, z + 1/3), (y, x, -z),
    // (x - y, -y, -z + 1/3), (-x, -x + y, -z + 2/3). Si on the twofold axis along a at z = 1/6
    // has three images, O six.
    const cell_matrices hexagonal = build_cell_matrices({4.9137f, 4.9137f, 5.4047f, 90, 90, 120});
    const double xs = 0.4697, x = 0.4135, y = 0.2669, z = 0.2858;
    const std::vector<atom_record> listed =
        atoms_in_cell({atom("SI", 0.4697f, 0.0f, 1.0f / 6), atom("O", 0.4135f, 0.2669f, 0.2858f)},
                      group("P 32 2 1"), hexagonal);
    expect_positions(listed, {{"SI", xs, 0, 1.0 / 6},
                              {"SI", 0, xs, 5.0 / 6},
                              {"SI", 1 - xs, 1 - xs, 0.5},
                              {"O", x, y, z},
                              {"O", 1 - y, x - y, z + 2.0 / 3},
                              {"O", y - x + 1, 1 - x, z + 1.0 / 3},
                              {"O", y, x, 1 - z},
                              {"O", x - y, 1 - y, 1.0 / 3 - z},
                              {"O", 1 - x, y - x + 1, 2.0 / 3 - z}});
}

} // namespace
} // namespace peld
