#pragma once
#include "model/formats.hpp"
#include "model/options.hpp"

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
    std::optional<std::int32_t> phase;      // batch: the phase of the experiment file to take
    std::optional<std::string> output_name; // batch: the output's name instead of expnam's
    writer_options options;                 // what the writer takes: -ascii P S, -cell, ...
    std::optional<std::string> bad_value;   // the message for an option value that is refused
    std::vector<std::string> warnings;      // what reading the command line noticed
};

} // namespace peld
