#pragma once
#include "model/crystal_model.hpp"
#include "model/warning_sink.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peld {

class console;

// How a batch run picks its phase (peld(1), -phase): the one asked for with -phase; without it,
// the first whose name is the first word of the map's phase text, in any case of the ASCII
// letters; without such a phase, the first, said to `warn` when the file holds several.
struct phase_request {
    std::optional<std::int32_t> number;
    std::string map_phase; // the phase text of the map's header
    // The output carries symmetry: the phase's space group is read, and a symbol that cannot be
    // understood is said to `warn` and taken as P 1.
    bool symmetry = false;
    warning_sink warn;
};

struct crystal_source {
    crystal_model crystal;
    std::optional<std::string> file; // the experiment file read, if any
    // The name of the phase taken, when -phase took one that the map's phase text does not name:
    // the outputs that name the map's phase name this one instead.
    std::optional<std::string> phase_name;
};

// The cell and atoms of the map's phase from `expnam`.exp: the phase is asked for in an
// interactive run when the file holds several, and picked by `request` in a batch run. Without
// the file, or without a phase in it, the zero cell. An interactive run reports what it finds; a
// batch run says the zero cell to `request.warn`.
crystal_source choose_crystal(const std::string& expnam, bool batch, const phase_request& request,
                              console& con);

// The same choice among the phases read from the file named `file_name`.
crystal_model choose_phase(std::vector<exp_phase> phases, bool batch, const phase_request& request,
                           console& con, const std::string& file_name = "the experiment file");

} // namespace peld
