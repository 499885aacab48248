#pragma once
#include "input/crystal_model.hpp"
#include "input/fourier_map.hpp"

#include <string>
#include <vector>

namespace peld {

class console;

// The Marching Cubes keyword file (`expnam`.fou).
void write_march_file(crystal_model& model, const map_header& header,
                      const std::vector<map_section>& sections, bool batch,
                      const std::string& expnam, console& con);

} // namespace peld
