#pragma once
#include "driver/run_settings.hpp"
#include "text/file_names.hpp"

#include <string>
#include <vector>

namespace peld {

// Fills the settings of a batch run from the arguments after the program name (two or more).
// The last argument is the experiment name; every other one is compared whole and
// case-sensitively with the options, and one that matches none is ignored. It does not fail: a
// value that an option refuses is kept as `bad_value`, for the program to end the run with.
run_settings parse_command_line(const std::vector<std::string>& arguments);

// The experiment name is cut at the first "." of its last path component, so run1.exp names the
// experiment run1 while a directory such as maps.d/ stays as it is.
std::string normalise_expnam(const std::string& expnam,
                             std::string_view separators = PATH_SEPARATORS);

} // namespace peld
