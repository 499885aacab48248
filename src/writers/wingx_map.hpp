#pragma once
// The WinGX binary map (`expnam`.map), all numbers 4 bytes little-endian, no gaps:
//   a 76-byte header (counts, reciprocal grid divisions, cell, origin, msect, 1, rmin, rmax),
//   every section written down each column in turn (row index fastest),
//   the atom count and 20 bytes per atom (7 label bytes, a zero byte, fractional x, y, z).
#include "input/crystal_model.hpp"
#include "input/fourier_map.hpp"

#include <string>
#include <vector>

namespace peld {

class console;

void write_wingx_map(const crystal_model& model, const map_header& header,
                     const std::vector<map_section>& sections, bool batch,
                     const std::string& expnam, console& con);

} // namespace peld
