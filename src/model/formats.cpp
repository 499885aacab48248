/*
 * Builds lists of names by filtering the constant tables in row order and joining the collected
 * views in one shared helper, so a new table row shows up here without a change.
 */
#include "model/formats.hpp"

#include <vector>

namespace peld {

namespace {

// "a, b and c", with `last_separator` before the last word.
std::string listed(const std::vector<std::string_view>& words, std::string_view last_separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // With two words, i = 1 is already the last and takes `last_separator`; a single word gets
        // no separator, and no words give an empty text.
        if (i > 0) text += i + 1 == words.size() ? last_separator : ", ";
        text += words[i];
    }
    return text;
}

} // namespace

std::string formats_taking(option_id option, std::string_view last_separator) {
    std::vector<std::string_view> spellings;
    // Only a row's first spelling is listed, so option_id::precision gives "-ascii" without "-a".
    for (const format_row& row : FORMATS)
        if (row.takes.contains(option)) spellings.push_back(row.spellings[0]);
    return listed(spellings, last_separator);
}

std::string menu_words(std::string_view last_separator) {
    std::vector<std::string_view> words;
    for (const format_row& row : FORMATS)
        if (row.in_menu) words.push_back(row.menu_word);
    return listed(words, last_separator);
}

std::string map_type_names(std::string_view last_separator) {
    std::vector<std::string_view> names;
    for (const map_type_row& row : MAP_TYPES) names.push_back(row.name);
    return listed(names, last_separator);
}

} // namespace peld
