/*
 * Turns each symmetry image into a full atom record by copying the atom it came from and replacing
 * its coordinates.
 */
#include "geometry/cell_atoms.hpp"

#include "geometry/symmetry_images.hpp"

namespace peld {

namespace {

// A coordinate of [0, 1) as a float: one that rounds to 1 is 0.
float into_cell(double f) {
    // The test follows the conversion because rounding can reach 1: 0.99999999 is below 1 as a
    // double but becomes 1.0f.
    const auto reduced = static_cast<float>(f);
    return reduced >= 1.0f ? 0.0f : reduced;
}

} // namespace

std::vector<atom_record> atoms_in_cell(const std::vector<atom_record>& atoms,
                                       const space_group_setting& group,
                                       const cell_matrices& matrices) {
    std::vector<atom_record> listed;
    for (const symmetry_image& image : symmetry_images(atoms, group.operations, matrices)) {
        // `image.atom` indexes `atoms`, so the images must come from this same list.
        atom_record atom = atoms[image.atom];
        atom.x = into_cell(image.frac[0]);
        atom.y = into_cell(image.frac[1]);
        atom.z = into_cell(image.frac[2]);
        listed.push_back(std::move(atom));
    }
    return listed;
}

} // namespace peld
