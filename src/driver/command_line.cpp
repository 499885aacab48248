#include "driver/command_line.hpp"

#include "ascii_case.hpp"
#include "model/options.hpp"
#include "number_scan.hpp"

#include <string_view>

namespace peld {

namespace {

std::string_view skip_leading_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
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
        const std::string& argument = arguments[i];
        if (const auto type = map_type_of_spelling(argument)) {
            settings.map_type = *type;
            continue;
        }
        const auto format = format_of_spelling(argument);
        if (!format) continue; // another option, or no option at all
        settings.output = *format;
        if (*format != output_format::ascii) continue;
        // The two numbers of -ascii are not skipped: the scan compares them with the options in
        // turn, and no number matches one.
        if (i + 2 <= last) {
            settings.precision = scan_int(skip_leading_space(arguments[i + 1])).value;
            settings.scale = scan_real(skip_leading_space(arguments[i + 2]), false).value;
        } else {
            settings.precision = 0;
            settings.scale = 1.0;
        }
        if (settings.precision < 0 || settings.precision > 6) settings.precision = 0;
    }
    return settings;
}

std::string normalise_expnam(const std::string& expnam, std::string_view separators) {
    const std::size_t dot = expnam.find('.', last_component_start(expnam, separators));
    return dot == std::string::npos ? expnam : expnam.substr(0, dot);
}

} // namespace peld
