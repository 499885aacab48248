#pragma once
#include "geometry/cell_matrices.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "model/warning_sink.hpp"
#include "writers/output/output_stream.hpp"

#include <string_view>

namespace peld {

inline constexpr double ANGSTROM_PER_BOHR = 0.529177210903; // CODATA 2018

inline constexpr std::string_view ELEMENT_NOT_RECOGNISED =
    "Element %s not recognised; atomic number 0 is used.\n";

struct cube_options {
    bool cell = false; // one full period of the cell and every atom in it, by symmetry
    warning_sink warn; // told of unknown elements and of cell points that no image reaches
};

// The Gaussian cube file (`expnam`.cube): two comment lines; the atom count and the origin; the
// point count and voxel vector of each of the three axes; a line per atom (atomic number, charge,
// position); then the values, first axis slowest, last fastest, six to a line and each row of the
// last axis on lines of its own. Lengths are in Bohr. The voxel vectors may be oblique, so the
// axes are the map's own: the first follows the sections, the second the rows (down), the third
// the columns (across). The values go out in the map's storage order with no resampling, and
// are written as stored (no conversion to atomic units). An element symbol that names no element
// gets atomic number 0 and one warning. With `cell`, the grid is the whole cell from grid index 0
// (filled by the crystal's symmetry) and the atoms every image in it.
void write_cube_file(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                     const cell_matrices& matrices, const cube_options& options);

} // namespace peld
