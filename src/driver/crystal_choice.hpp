#pragma once
#include "model/crystal_model.hpp"

#include <string>
#include <vector>

namespace peld {

class console;

// The cell and atoms of the map's phase from `expnam`.exp: the phase is asked for in an
// interactive run when the file holds several, the first in a batch run. Without the file, or
// without a phase in it, the zero cell. An interactive run reports what it finds.
crystal_model choose_crystal(const std::string& expnam, bool batch, console& con);

// The same choice among the phases read from the file.
crystal_model choose_phase(std::vector<exp_phase> phases, bool batch, console& con);

} // namespace peld
