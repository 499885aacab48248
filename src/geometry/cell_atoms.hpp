#pragma once
// The atoms of the whole unit cell from those of the asymmetric unit: every symmetry image of
// every atom, moved into the cell by a lattice translation.
#include "geometry/cell_matrices.hpp"
#include "model/crystal_model.hpp"
#include "model/symmetry.hpp"

#include <vector>

namespace peld {

// The images of symmetry_images, in its order, each with fractional coordinates in [0, 1) as
// floats (a coordinate just below 1 that rounds to 1 is 0). An image keeps its atom's element,
// label and occupancy.
std::vector<atom_record> atoms_in_cell(const std::vector<atom_record>& atoms,
                                       const space_group_setting& group,
                                       const cell_matrices& matrices);

} // namespace peld
