#pragma once
#include <cstdint>
#include <string>

namespace peld {

// What one run does. Batch runs fill it from the command line, interactive runs through the
// dialogue.
struct run_settings {
    bool batch = false;
    bool verbose = false;
    std::string expnam;
    std::string map_type = "FCLC";     // DELF, FOBS, FCLC, NFDF, PTSN or DPTS
    std::string output_type = "ASCII"; // ASCII, WINGX, MARCH or XD
    std::int32_t precision = 0;        // ASCII dump: decimals, 0 to 6
    double scale = 1.0;                // ASCII dump: factor on every value
};

} // namespace peld
