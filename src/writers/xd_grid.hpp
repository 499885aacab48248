#pragma once
#include "geometry/cell_matrices.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

namespace peld {

// The Project XD grid file (`expnam`.grd): the density resampled on a Cartesian grid.
void write_xd_grid(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                   const cell_matrices& matrices);

} // namespace peld
