#include "driver/command_line.hpp"

#include "driver/number_scan.hpp"
#include "file_names.hpp"

#include <string_view>

namespace peld {

namespace {

struct option_row {
    std::string_view spelling;
    std::string_view output_type; // empty: the row sets the map type
    std::string_view map_type;
};

constexpr option_row OPTIONS[] = {
    {"-ascii", "ASCII", ""}, {"-a", "ASCII", ""},   {"-wingx", "WINGX", ""}, {"-w", "WINGX", ""},
    {"-march", "MARCH", ""}, {"-m", "MARCH", ""},   {"-xd", "XD", ""},       {"-x", "XD", ""},
    {"-delf", "", "DELF"},   {"-fobs", "", "FOBS"}, {"-fclc", "", "FCLC"},   {"-nfdf", "", "NFDF"},
    {"-ptsn", "", "PTSN"},   {"-dpts", "", "DPTS"}, {"-ccp4", "CCP4", ""},
};

std::string_view skip_leading_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    return text.substr(i);
}

} // namespace

run_settings parse_command_line(const std::vector<std::string>& arguments) {
    run_settings settings;
    settings.batch = true;
    if (arguments.empty()) return settings;
    settings.expnam = arguments.back();
    const std::size_t last = arguments.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        for (const option_row& row : OPTIONS) {
            if (arguments[i] != row.spelling) continue;
            if (!row.map_type.empty()) {
                settings.map_type = row.map_type;
                continue;
            }
            settings.output_type = row.output_type;
            if (row.output_type != "ASCII") continue;
            // The two numbers of -ascii are not skipped: the scan compares them with the
            // options in turn, and no number matches one.
            if (i + 2 <= last) {
                settings.precision = scan_int(skip_leading_space(arguments[i + 1])).value;
                settings.scale = scan_real(skip_leading_space(arguments[i + 2]), false).value;
            } else {
                settings.precision = 0;
                settings.scale = 1.0;
            }
            if (settings.precision < 0 || settings.precision > 6) settings.precision = 0;
        }
    }
    return settings;
}

std::string normalise_expnam(const std::string& expnam, std::string_view separators) {
    const std::size_t dot = expnam.find('.', last_component_start(expnam, separators));
    return dot == std::string::npos ? expnam : expnam.substr(0, dot);
}

} // namespace peld
