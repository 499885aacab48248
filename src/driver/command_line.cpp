#include "driver/command_line.hpp"

#include "model/options.hpp"
#include "text/ascii_case.hpp"
#include "text/number_scan.hpp"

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
            if (!takes_option(*format, option_id::precision)) continue; // -ascii P S
            ascii_options& ascii = settings.options.ascii;
            if (i + 2 <= last) {
                ascii.precision = scan_int(skip_leading_space(arguments[i + 1])).value;
                ascii.scale = scan_real(skip_leading_space(arguments[i + 2]), false).value;
                is_value[i + 1] = is_value[i + 2] = true;
                scale_text = &arguments[i + 2];
            } else {
                ascii.precision = 0;
                ascii.scale = 1.0;
                scale_text = nullptr;
            }
            if (ascii.precision < 0 || ascii.precision > 6) ascii.precision = 0;
        } else if (const auto option = option_of_spelling(argument)) {
            if (option->id == option_id::cell) settings.options.cell = true;
            if (option->id == option_id::view_3d) settings.options.view_3d = false;
            if (option->values == 0) continue;
            if (i + 2 > last) { // a value and the experiment name must follow
                settings.warnings.push_back("Option " + argument + " needs a value; ignored.\n");
                continue;
            }
            const std::string& value = arguments[i + 1];
            is_value[i + 1] = true;
            switch (option->id) {
            case option_id::verbose:
            case option_id::precision:
            case option_id::scale:
            case option_id::cell:
            case option_id::view_3d:
                break;
            // The peak options, the report's level step and the phase are refused unless, after
            // leading blanks, they are wholly a number of their kind; the run ends on the first
            // refused value, before it opens any file.
            case option_id::phase: {
                // Read as a real, so that a number beyond 32 bits is refused rather than cut.
                const std::string_view text = skip_leading_space(value);
                const double number = scan_real(text, false).value;
                const auto refusal =
                    refused_value(option->id, number, is_whole_number(text), value);
                if (refusal) {
                    if (!settings.bad_value) settings.bad_value = refusal;
                } else {
                    settings.phase = static_cast<std::int32_t>(number);
                }
                break;
            }
            case option_id::output_name:
                settings.output_name = value;
                break;
            case option_id::sigma:
            case option_id::levels:
            case option_id::npeaks: {
                const std::string_view text = skip_leading_space(value);
                const bool count = option->id == option_id::npeaks;
                const double number = count ? scan_int(text).value : scan_real(text, false).value;
                const auto refusal =
                    refused_value(option->id, number,
                                  count ? is_whole_number(text) : is_decimal_number(text), value);
                if (refusal) {
                    if (!settings.bad_value) settings.bad_value = refusal;
                } else if (option->id == option_id::sigma) {
                    settings.options.peaks.sigma = number;
                } else if (option->id == option_id::levels) {
                    settings.options.level_step = number;
                } else {
                    settings.options.peaks.npeaks = static_cast<std::int32_t>(number);
                }
                break;
            }
            }
        } else if (argument.starts_with('-') && !is_value[i]) {
            settings.warnings.push_back("Ignoring unknown option " + argument + ".\n");
        }
    }
    if (takes_option(settings.output, option_id::scale) && scale_text != nullptr &&
        !is_decimal_number(*scale_text))
        settings.warnings.push_back("Scale " + *scale_text + " is not a number.\n");
    if (settings.options.cell && !takes_option(settings.output, option_id::cell)) {
        settings.warnings.push_back("Option -cell applies to " +
                                    formats_taking(option_id::cell, " and ") + " only; ignored.\n");
        settings.options.cell = false;
    }
    return settings;
}

std::string normalise_expnam(const std::string& expnam, std::string_view separators) {
    const std::size_t dot = expnam.find('.', last_component_start(expnam, separators));
    return dot == std::string::npos ? expnam : expnam.substr(0, dot);
}

} // namespace peld
