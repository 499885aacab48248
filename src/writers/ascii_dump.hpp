#pragma once
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "model/options.hpp"
#include "writers/output/output_stream.hpp"

namespace peld {

// The plain ASCII dump (`expnam`.txt): cell, atoms, grid and direction lines, then every value of
// every section, a line per row, in "%*.*f " fields of width precision + 6.
void write_ascii_dump(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const ascii_options& options);

} // namespace peld
