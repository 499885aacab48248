#pragma once
// printf's numeric conversions for the short texts of reports and listings, built on
// std::to_chars, which writes exactly what printf writes in the C locale.
#include <cstdint>
#include <string>

namespace peld {

std::string int_text(std::int64_t value, int width = 0);                // "%*d"
std::string fixed_text(double value, int width = 0, int precision = 6); // "%*.*f"
std::string scientific_text(double value, int width, int precision);    // "%*.*E"

} // namespace peld
