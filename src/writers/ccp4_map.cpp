#include "writers/ccp4_map.hpp"

#include "fatal.hpp"

namespace peld {

void write_ccp4_map(const crystal_model&, const map_header&, const std::vector<map_section>&, bool,
                    const std::string&, console&) {
    fail_on_stderr("this output is not built yet\n");
}

} // namespace peld
