#pragma once
#include "geometry/peak_search.hpp"
#include "model/formats.hpp"
#include "writers/html_report.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peld {

// What one run does. Batch runs fill it from the command line, interactive runs through the
// dialogue.
struct run_settings {
    bool batch = false;
    bool verbose = false;
    std::string expnam;
    peld::map_type map_type = map_type::fclc;
    output_format output = output_format::ascii;
    std::int32_t precision = 0;             // ASCII dump: decimals, 0 to 6
    double scale = 1.0;                     // ASCII dump: factor on every value
    std::optional<std::int32_t> phase;      // batch: the phase of the experiment file to take
    std::optional<std::string> output_name; // batch: the output's name instead of expnam's
    bool cell = false;                      // batch: one full period of the cell (-cell)
    peak_options peaks;                     // the peak table: -sigma and -npeaks
    double levels = DEFAULT_LEVEL_STEP;     // the report: sigma between contour levels
    std::optional<std::string> bad_value;   // the message for an option value that is refused
    std::vector<std::string> warnings;      // what reading the command line noticed
};

} // namespace peld
