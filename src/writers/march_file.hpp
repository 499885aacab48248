#pragma once
#include "geometry/cell_matrices.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

namespace peld {

// The Marching Cubes keyword file (`expnam`.fou): the density resampled on a Cartesian grid.
void write_march_file(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices);

} // namespace peld
