/*
 * Turns the option table's numbers into text and checks given values against its bounds:
 * refused_value looks up the row and leaves the range test to within_bounds, which shares
 * is_whole_kind with python_default_text.
 */
#include "model/options.hpp"

#include <charconv>
#include <cmath>

namespace peld {

namespace {

bool is_whole_kind(option_kind kind) {
    return kind == option_kind::whole || kind == option_kind::count ||
           kind == option_kind::decimals;
}

} // namespace

std::string option_number_text(double number) {
    char buffer[32];
    // to_chars writes no terminating NUL, so the returned end bounds the string; a double's
    // shortest form fits in 32 characters.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return std::string(buffer, end);
}

std::string python_default_text(const option_row& row) {
    if (row.kind == option_kind::flag) return row.fallback != 0.0 ? "True" : "False";
    if (row.kind == option_kind::text) return "None";
    std::string text = option_number_text(row.fallback);
    // A positive's 3.0 arrives as "3" and becomes "3.0", a Python float; a count's 50 stays "50".
    if (!is_whole_kind(row.kind) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

bool within_bounds(const option_row& row, double number) {
    const bool above = row.kind == option_kind::count || row.kind == option_kind::positive
                           ? number > row.lowest
                           : number >= row.lowest;
    // An unset `highest` is infinity, which infinity itself would pass without the isfinite test.
    return std::isfinite(number) && above && number <= row.highest &&
           (!is_whole_kind(row.kind) || number == std::floor(number));
}

std::optional<std::string> refused_value(option_id option, double number, bool whole,
                                         std::string_view written) {
    const option_row& row = option_info(option);
    if (whole && within_bounds(row, number)) return std::nullopt;
    return "Bad value " + std::string(written) + " for " + std::string(row.spelling) + ".\n";
}

} // namespace peld
