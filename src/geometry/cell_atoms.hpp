#pragma once
// The atoms of the whole unit cell from those of the asymmetric unit: every symmetry image of
// every atom, moved into the cell by a lattice translation.
#include "geometry/cell_matrices.hpp"
#include "model/crystal_model.hpp"
#include "model/symmetry.hpp"

#include <vector>

namespace peld {

// Two images closer than this are one atom: an atom on a special position, or two atoms of the
// file on one site.
inline constexpr double DUPLICATE_DISTANCE = 0.01; // Angstrom

// Atom by atom, operation by operation in the setting's order, each image with fractional
// coordinates in [0, 1); an image closer than DUPLICATE_DISTANCE to the nearest lattice image of
// an atom already listed is left out. An image keeps its atom's element, label and occupancy.
std::vector<atom_record> atoms_in_cell(const std::vector<atom_record>& atoms,
                                       const space_group_setting& group,
                                       const cell_matrices& matrices);

} // namespace peld
