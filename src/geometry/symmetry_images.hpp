#pragma once
// The images of the atoms of the asymmetric unit under the operations of a space group, in the
// unit cell, each site of an atom once: what the cube's whole cell lists, the report draws and
// the peak search measures from.
#include "geometry/cell_matrices.hpp"
#include "geometry/positions.hpp"
#include "model/crystal_model.hpp"
#include "model/symmetry.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace peld {

// Two images of one atom closer than this are one site: the atom is on a special position.
inline constexpr double SAME_SITE_DISTANCE = 0.01; // Angstrom

struct symmetry_image {
    std::size_t atom = 0; // into the atoms given
    std::size_t op = 0;   // into the operations given: the first that makes the image
    fractional frac{};    // in [0, 1) along each cell axis (not a number stays so)
};

// Atom by atom, operation by operation in the given order. An image closer than
// SAME_SITE_DISTANCE to the nearest lattice image of an image of the same atom listed before it
// is that image, and is left out; images of two atoms on one site (a mixed site) are both listed.
std::vector<symmetry_image> symmetry_images(const std::vector<atom_record>& atoms,
                                            const std::vector<symmetry_op>& ops,
                                            const cell_matrices& matrices);

} // namespace peld
