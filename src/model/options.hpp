#pragma once
// The command-line options that are neither an output format nor a map type. Each row says how
// many of the following arguments it takes as its values.
#include <array>
#include <optional>
#include <string_view>

namespace peld {

enum class option_id { verbose };

struct option_row {
    option_id id;
    std::string_view spelling;
    int values; // arguments after it that it reads (they are still compared with the options)
};

inline constexpr std::array<option_row, 1> OPTIONS = {{
    {option_id::verbose, "-v", 0}, // acts only as the one argument of an interactive run
}};

constexpr std::optional<option_row> option_of_spelling(std::string_view argument) {
    for (const option_row& row : OPTIONS)
        if (row.spelling == argument) return row;
    return std::nullopt;
}

} // namespace peld
