#pragma once
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output_stream.hpp"

namespace peld {

// The CCP4/MRC map of the MRC 2014 layout (`expnam`.ccp4): a 1024-byte header, no extended
// header, then the map's own grid as little-endian 32-bit reals (mode 2), section after section,
// each row after row with the columns fastest. The header tells readers which cell axis the
// columns, rows and sections follow, so the grid goes out exactly as GSAS computed it.
void write_ccp4_map(output_stream& out, const fourier_map& map, const crystal_model& crystal);

} // namespace peld
