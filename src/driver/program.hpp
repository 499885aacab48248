#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace peld {

// One whole run of peld on the arguments after the program name: settings, map, experiment file,
// one writer. Returns the exit status; a fatal condition prints its message on its stream and
// gives 1, and so does any other exception, said on standard error as "Error: %s".
int run_peld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err);

} // namespace peld
