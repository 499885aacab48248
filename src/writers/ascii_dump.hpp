#pragma once
#include "input/crystal_model.hpp"
#include "input/fourier_map.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace peld {

class console;

// The plain ASCII dump (`expnam`.txt): cell, atoms, grid and direction lines, then every value of
// every section, a line per row, in "%*.*f " fields of width precision + 6. In an interactive run
// the precision and scale are asked once the file is open, and the values handed in are unused.
void write_ascii_dump(const crystal_model& model, const map_header& header,
                      const std::vector<map_section>& sections, bool batch, std::int32_t precision,
                      double scale, const std::string& expnam, console& con);

} // namespace peld
