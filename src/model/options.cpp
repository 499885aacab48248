#include "model/options.hpp"

#include <cmath>
#include <limits>

namespace peld {

std::optional<std::string> refused_value(option_id option, double number, bool whole,
                                         std::string_view written) {
    bool taken = whole && std::isfinite(number) && (option == option_id::phase || number > 0.0);
    if (option == option_id::npeaks || option == option_id::phase)
        taken = taken && number == std::floor(number) &&
                number >= std::numeric_limits<std::int32_t>::min() &&
                number <= std::numeric_limits<std::int32_t>::max();
    if (taken) return std::nullopt;
    return "Bad value " + std::string(written) + " for " +
           std::string(option_info(option).spelling) + ".\n";
}

} // namespace peld
