#pragma once
// The GSAS experiment file `expnam`.exp: text in 80-byte records, each followed by LF, CR LF or
// nothing. Only the phases' names, cells and atoms are read.
#include "input/crystal_model.hpp"

#include <string>

namespace peld {

class console;

// Fills `model` with the cell and atoms of the map's phase (asked for in an interactive run when
// the file holds several; the first in a batch run), or puts it into the zero state when the file
// is missing or holds no phase. A phase of more than MAXATOMS atoms ends the run.
void read_experiment_file(const std::string& expnam, crystal_model& model, bool batch,
                          console& con);

} // namespace peld
