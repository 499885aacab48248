#include "input/experiment_file.hpp"

#include "driver/console.hpp"

namespace peld {

void read_experiment_file(const std::string&, crystal_model& model, bool, console&) {
    zero_unit_cell(model);
}

} // namespace peld
