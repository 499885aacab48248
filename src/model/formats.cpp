/*
 * Joins the first spelling of each format that takes an option, in table order.
 */
#include "model/formats.hpp"

#include <vector>

namespace peld {

std::string formats_taking(option_id option, std::string_view last_separator) {
    std::vector<std::string_view> spellings;
    for (const format_row& row : FORMATS)
        if (row.takes.contains(option)) spellings.push_back(row.spellings[0]);
    std::string text;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        // With " and " as last_separator, three spellings join as "A, B and C".
        if (i > 0) text += i + 1 == spellings.size() ? last_separator : ", ";
        text += spellings[i];
    }
    return text;
}

} // namespace peld
