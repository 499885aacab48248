#pragma once
// The WinGX binary map (`expnam`.map), all numbers 4 bytes little-endian, no gaps:
//   a 76-byte header (counts, reciprocal grid divisions, cell, origin, msect, 1, rmin, rmax),
//   every section written down each column in turn (row index fastest),
//   the atom count and 20 bytes per atom (7 label bytes, a zero byte, fractional x, y, z).
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

namespace peld {

void write_wingx_map(output_stream& out, const fourier_map& map, const crystal_model& crystal);

} // namespace peld
