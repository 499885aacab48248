#include "driver/command_line.hpp"

#include "model/options.hpp"
#include "text/ascii_case.hpp"
#include "text/number_scan.hpp"

#include <string_view>
#include <utility>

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

// Where the scan stands: the arguments that an option has read as its values, and the scale text
// of the last -ascii that took its numbers. The values are not skipped: the scan compares each
// with the options in turn, and no number matches one. The experiment name has a place too, as
// -ascii just before it takes it for its scale.
struct scan_state {
    const std::vector<std::string>& arguments;
    std::size_t last; // the experiment name's place
    std::vector<bool> is_value;
    const std::string* scale_text = nullptr;
};

// -ascii P S: its precision and scale from the two arguments after it, when there are two.
void read_ascii_values(scan_state& scan, std::size_t i, ascii_options& ascii) {
    const option_row& precision = option_info(option_id::precision);
    if (i + 2 <= scan.last) {
        ascii.precision = scan_int(skip_leading_space(scan.arguments[i + 1])).value;
        ascii.scale = scan_real(skip_leading_space(scan.arguments[i + 2]), false).value;
        scan.is_value[i + 1] = scan.is_value[i + 2] = true;
        scan.scale_text = &scan.arguments[i + 2];
    } else {
        ascii.precision = static_cast<std::int32_t>(precision.fallback);
        ascii.scale = option_default(option_id::scale);
        scan.scale_text = nullptr;
    }
    if (!within_bounds(precision, ascii.precision))
        ascii.precision = static_cast<std::int32_t>(precision.fallback);
}

// The number an option's value is, and whether the text (after leading blanks) is wholly a number
// of its kind: a count is read as a whole number, a phase as a real so that a number beyond 32
// bits is refused rather than cut.
std::pair<double, bool> number_of(option_kind kind, std::string_view value) {
    const std::string_view text = skip_leading_space(value);
    if (kind == option_kind::count) return {scan_int(text).value, is_whole_number(text)};
    const double number = scan_real(text, false).value;
    return {number, kind == option_kind::whole ? is_whole_number(text) : is_decimal_number(text)};
}

// One option's value. A number is refused unless it is wholly a number of its kind; the run ends
// on the first refused value, before it opens any file.
void take_value(const option_row& option, const std::string& value, run_settings& settings) {
    if (option.kind == option_kind::text) {
        if (option.set_text)
            option.set_text(settings.options, value);
        else if (option.id == option_id::output_name) // the run's own, not the writers'
            settings.output_name = value;
        return;
    }
    const auto [number, whole] = number_of(option.kind, value);
    if (const auto refusal = refused_value(option.id, number, whole, value)) {
        if (!settings.bad_value) settings.bad_value = refusal;
    } else if (option.set) {
        option.set(settings.options, number);
    } else if (option.id == option_id::phase) { // the run's own, not the writers'
        settings.phase = static_cast<std::int32_t>(number);
    }
}

void read_option(scan_state& scan, std::size_t i, const option_row& option,
                 run_settings& settings) {
    if (option.kind == option_kind::flag) {
        if (option.set) option.set(settings.options, option.fallback != 0.0 ? 0.0 : 1.0);
        return;
    }
    if (i + 2 > scan.last) { // a value and the experiment name must follow
        settings.warnings.push_back("Option " + scan.arguments[i] + " needs a value; ignored.\n");
        return;
    }
    scan.is_value[i + 1] = true;
    take_value(option, scan.arguments[i + 1], settings);
}

// What the whole command line says only once it is read: a scale that is no number, -cell for a
// format that does not take it.
void check_read_options(const scan_state& scan, run_settings& settings) {
    if (takes_option(settings.output, option_id::scale) && scan.scale_text != nullptr &&
        !is_decimal_number(*scan.scale_text))
        settings.warnings.push_back("Scale " + *scan.scale_text + " is not a number.\n");
    if (settings.options.cell && !takes_option(settings.output, option_id::cell)) {
        settings.warnings.push_back("Option -cell applies to " +
                                    formats_taking(option_id::cell, " and ") + " only; ignored.\n");
        settings.options.cell = false;
    }
}

} // namespace

run_settings parse_command_line(const std::vector<std::string>& arguments) {
    run_settings settings;
    settings.batch = true;
    if (arguments.empty()) return settings;
    settings.expnam = arguments.back();
    scan_state scan{arguments, arguments.size() - 1, std::vector<bool>(arguments.size(), false)};
    for (std::size_t i = 0; i < scan.last; ++i) {
        const std::string& argument = arguments[i];
        if (const auto type = map_type_of_spelling(argument)) {
            settings.map_type = *type;
        } else if (const auto format = format_of_spelling(argument)) {
            settings.output = *format;
            if (takes_option(*format, option_id::precision))
                read_ascii_values(scan, i, settings.options.ascii);
        } else if (const auto option = option_of_spelling(argument)) {
            read_option(scan, i, *option, settings);
        } else if (argument.starts_with('-') && !scan.is_value[i]) {
            settings.warnings.push_back("Ignoring unknown option " + argument + ".\n");
        }
    }
    check_read_options(scan, settings);
    return settings;
}

std::string normalise_expnam(const std::string& expnam, std::string_view separators) {
    const std::size_t dot = expnam.find('.', last_component_start(expnam, separators));
    return dot == std::string::npos ? expnam : expnam.substr(0, dot);
}

} // namespace peld
