#pragma once
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "model/warning_sink.hpp"
#include "writers/output/output_stream.hpp"

namespace peld {

struct ccp4_options {
    bool cell = false; // one full period of the cell, filled by symmetry, instead of the map
    warning_sink warn; // told how many points of the cell no image of the map reaches
};

// The CCP4/MRC map of the MRC 2014 layout (`expnam`.ccp4): a 1024-byte header, the space
// group's operations as 80-character symmetry records, then the map's own grid (or the whole
// cell) as little-endian 32-bit reals (mode 2), section after section, each row after row with
// the columns fastest. The header tells readers which cell axis the columns, rows and sections
// follow, so the grid goes out exactly as GSAS computed it.
void write_ccp4_map(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                    const ccp4_options& options);

} // namespace peld
