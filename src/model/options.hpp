#pragma once
// The command-line options that are neither an output format nor a map type. Each row says how
// many of the following arguments it takes as its values.
#include <array>
#include <optional>
#include <string_view>

namespace peld {

enum class option_id { verbose, phase, output_name, cell, sigma, npeaks, levels };

struct option_row {
    option_id id;
    std::string_view spelling;
    int values; // arguments after it that it reads (they are still compared with the options)
    std::string_view help; // its line of --help; empty for those of the banner's usage text
};

inline constexpr std::array<option_row, 7> OPTIONS = {{
    {option_id::verbose, "-v", 0, ""}, // acts only as the one argument of an interactive run
    {option_id::phase, "-phase", 1,
     "-phase N     Take the cell and atoms of phase N of expnam.exp.\n"},
    {option_id::output_name, "-o", 1, "-o NAME      Write the output to NAME.\n"},
    {option_id::cell, "-cell", 0, "-cell        Write the whole unit cell (-ccp4, -cube).\n"},
    {option_id::sigma, "-sigma", 1,
     "-sigma X     List peaks X sigma from the mean or more (default 3).\n"},
    {option_id::npeaks, "-npeaks", 1,
     "-npeaks N    List at most N maxima and N minima (default 50).\n"},
    {option_id::levels, "-levels", 1,
     "-levels S    Contour the report's sections every S sigma (default 1).\n"},
}};

constexpr std::optional<option_row> option_of_spelling(std::string_view argument) {
    for (const option_row& row : OPTIONS)
        if (row.spelling == argument) return row;
    return std::nullopt;
}

} // namespace peld
