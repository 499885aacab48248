#pragma once
#include "driver/run_settings.hpp"

#include <string>

namespace peld {

class console;

// The usage text of the banner: the options of a batch run, as the program has always listed
// them, with a line for each map type of MAP_TYPES.
std::string usage_text();

// The interactive start of a run: banner, usage text, then the experiment name, the map type and
// the output format, the last two asked again until valid. It ends with a blank line.
void run_dialogue(run_settings& settings, console& con);

} // namespace peld
