#pragma once
#include "input/crystal_model.hpp"
#include "input/fourier_map.hpp"

#include <string>
#include <vector>

namespace peld {

class console;

// The CCP4/MRC map of the MRC 2014 layout (`expnam`.ccp4): a 1024-byte header, no extended
// header, then the map's own grid as little-endian 32-bit reals (mode 2), section after section,
// each row after row with the columns fastest. The header tells readers which cell axis the
// columns, rows and sections follow, so the grid goes out exactly as GSAS computed it.
void write_ccp4_map(const crystal_model& model, const map_header& header,
                    const std::vector<map_section>& sections, bool batch, const std::string& expnam,
                    console& con);

} // namespace peld
