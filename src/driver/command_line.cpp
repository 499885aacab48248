#include "driver/command_line.hpp"

#include "ascii_case.hpp"
#include "model/options.hpp"
#include "number_scan.hpp"

#include <cmath>
#include <string_view>

namespace peld {

namespace {

std::string_view skip_leading_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text is a decimal number: [+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?
bool is_decimal_number(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        return i - first;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole == 0 && fraction == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// The whole text is a whole number: [+-]?[0-9]+
bool is_whole_number(std::string_view text) {
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > first && i == text.size();
}

std::string bad_value_message(const std::string& value, const std::string& option) {
    return "Bad value " + value + " for " + option + ".\n";
}

} // namespace

run_settings parse_command_line(const std::vector<std::string>& arguments) {
    run_settings settings;
    settings.batch = true;
    if (arguments.empty()) return settings;
    settings.expnam = arguments.back();
    const std::size_t last = arguments.size() - 1;
    // The arguments that an option has read as its values. They are not skipped: the scan
    // compares each with the options in turn, and no number matches one. The experiment name has
    // a place too, as -ascii just before it takes it for its scale.
    std::vector<bool> is_value(arguments.size(), false);
    const std::string* scale_text = nullptr; // of the last -ascii that took its numbers
    for (std::size_t i = 0; i < last; ++i) {
        const std::string& argument = arguments[i];
        if (const auto type = map_type_of_spelling(argument)) {
            settings.map_type = *type;
        } else if (const auto format = format_of_spelling(argument)) {
            settings.output = *format;
            if (*format != output_format::ascii) continue;
            if (i + 2 <= last) {
                settings.precision = scan_int(skip_leading_space(arguments[i + 1])).value;
                settings.scale = scan_real(skip_leading_space(arguments[i + 2]), false).value;
                is_value[i + 1] = is_value[i + 2] = true;
                scale_text = &arguments[i + 2];
            } else {
                settings.precision = 0;
                settings.scale = 1.0;
                scale_text = nullptr;
            }
            if (settings.precision < 0 || settings.precision > 6) settings.precision = 0;
        } else if (const auto option = option_of_spelling(argument)) {
            if (option->id == option_id::cell) settings.cell = true;
            if (option->values == 0) continue;
            if (i + 2 > last) { // a value and the experiment name must follow
                settings.warnings.push_back("Option " + argument + " needs a value; ignored.\n");
                continue;
            }
            const std::string& value = arguments[i + 1];
            is_value[i + 1] = true;
            switch (option->id) {
            case option_id::verbose:
            case option_id::cell:
                break;
            case option_id::phase:
                settings.phase = scan_int(skip_leading_space(value)).value;
                break;
            case option_id::output_name:
                settings.output_name = value;
                break;
            // The peak options and the report's level step are refused unless, after leading
            // blanks, they are wholly a positive number (-sigma, -levels) and a positive integer
            // (-npeaks); the run ends on the first refused value, before it opens any file.
            case option_id::sigma:
            case option_id::levels: {
                const double number = scan_real(skip_leading_space(value), false).value;
                double& setting =
                    option->id == option_id::sigma ? settings.peaks.sigma : settings.levels;
                if (is_decimal_number(skip_leading_space(value)) && number > 0.0 &&
                    std::isfinite(number))
                    setting = number;
                else if (!settings.bad_value)
                    settings.bad_value = bad_value_message(value, argument);
                break;
            }
            case option_id::npeaks: {
                const std::int32_t count = scan_int(skip_leading_space(value)).value;
                if (is_whole_number(skip_leading_space(value)) && count > 0)
                    settings.peaks.npeaks = count;
                else if (!settings.bad_value)
                    settings.bad_value = bad_value_message(value, argument);
                break;
            }
            }
        } else if (argument.starts_with('-') && !is_value[i]) {
            settings.warnings.push_back("Ignoring unknown option " + argument + ".\n");
        }
    }
    if (settings.output == output_format::ascii && scale_text != nullptr &&
        !is_decimal_number(*scale_text))
        settings.warnings.push_back("Scale " + *scale_text + " is not a number.\n");
    if (settings.cell && !format_info(settings.output).whole_cell) {
        settings.warnings.push_back("Option -cell applies to -ccp4 and -cube only; ignored.\n");
        settings.cell = false;
    }
    return settings;
}

std::string normalise_expnam(const std::string& expnam, std::string_view separators) {
    const std::size_t dot = expnam.find('.', last_component_start(expnam, separators));
    return dot == std::string::npos ? expnam : expnam.substr(0, dot);
}

} // namespace peld
