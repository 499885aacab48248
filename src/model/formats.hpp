#pragma once
// The output formats and the GSAS map types, each one table that the command line, the dialogue
// and the dispatch all read. A format is added as one row here and one writer.
#include <array>
#include <optional>
#include <string_view>

namespace peld {

enum class output_format { ascii, wingx, march, xd, ccp4, peaks, cube, report };

enum class file_mode { text, binary };

struct format_row {
    output_format id;
    std::string_view menu_word;                // as the dialogue's menu and answers name it
    std::array<std::string_view, 2> spellings; // batch options; an empty one is no spelling
    std::string_view extension;                // of the batch output name
    file_mode mode;
    bool in_menu;       // offered by the interactive menu
    bool needs_cell;    // written from the cell matrices: a bad cell ends the run before writing
    bool uses_symmetry; // carries the space group: the experiment file's symbol is read
    bool whole_cell;    // takes -cell, one full period of the cell
    // Written a section at a time in the map's own order, so that the run reads the sections in
    // turn and holds one (-cell needs them all).
    bool by_section;
    // The line of --help for a format that the banner's usage text does not list.
    std::string_view help;
};

// clang-format off
inline constexpr std::array<format_row, 8> FORMATS = {{
    // id                 menu     spellings           ext      mode               menu   cell   symm   -cell  section
    {output_format::ascii, "ASCII", {"-ascii", "-a"}, ".txt",  file_mode::text,   true,  false, false, false, true,  ""},
    {output_format::wingx, "WINGX", {"-wingx", "-w"}, ".map",  file_mode::binary, true,  false, false, false, true,  ""},
    {output_format::march, "MARCH", {"-march", "-m"}, ".fou",  file_mode::text,   true,  true,  false, false, false, ""},
    {output_format::xd,    "XD",    {"-xd", "-x"},    ".grd",  file_mode::text,   true,  true,  false, false, false, ""},
    {output_format::ccp4,  "CCP4",  {"-ccp4", ""},    ".ccp4", file_mode::binary, false, true,  true,  true,  true,
     "-ccp4        Output expnam.ccp4 CCP4/MRC map with its space group.\n"},
    // Cartesian positions and distances to atoms need the cell; neighbours, merging and the
    // nearest atoms the space group.
    {output_format::peaks, "PEAKS", {"-peaks", ""},   ".pks",  file_mode::text,   false, true,  true,  false, false,
     "-peaks       Output expnam.pks table of the map's peaks and holes.\n"},
    {output_format::cube,  "CUBE",  {"-cube", ""},    ".cube", file_mode::text,   false, true,  false, true,  true,
     "-cube        Output expnam.cube Gaussian cube file with the atoms.\n"},
    // The sections' true geometry and the peak table need the cell; the atoms' images and the
    // peaks the space group.
    {output_format::report, "REPORT", {"-report", ""}, ".html", file_mode::text,  false, true,  true,  false, false,
     "-report      Output expnam.html page of the map's contoured sections and peaks.\n"},
}};
// clang-format on

constexpr const format_row& format_info(output_format id) {
    for (const format_row& row : FORMATS)
        if (row.id == id) return row;
    return FORMATS[0]; // not reached: every id has its row
}

// Whether a run that writes `format` takes the map's sections one at a time.
constexpr bool writes_by_section(output_format format, bool cell) {
    const format_row& row = format_info(format);
    return row.by_section && !(cell && row.whole_cell);
}

// The format whose batch spelling is `argument`.
constexpr std::optional<output_format> format_of_spelling(std::string_view argument) {
    for (const format_row& row : FORMATS)
        for (std::string_view spelling : row.spellings)
            if (!spelling.empty() && spelling == argument) return row.id;
    return std::nullopt;
}

// The menu format named by an (upper-case) answer of the dialogue.
constexpr std::optional<output_format> format_of_menu_word(std::string_view word) {
    for (const format_row& row : FORMATS)
        if (row.in_menu && row.menu_word == word) return row.id;
    return std::nullopt;
}

enum class map_type { delf, fobs, fclc, nfdf, ptsn, dpts };

struct map_type_row {
    map_type id;
    std::string_view name;     // in the file's record 1, the file name and the dialogue
    std::string_view spelling; // the batch option
};

inline constexpr std::array<map_type_row, 6> MAP_TYPES = {{
    {map_type::delf, "DELF", "-delf"},
    {map_type::fobs, "FOBS", "-fobs"},
    {map_type::fclc, "FCLC", "-fclc"},
    {map_type::nfdf, "NFDF", "-nfdf"},
    {map_type::ptsn, "PTSN", "-ptsn"},
    {map_type::dpts, "DPTS", "-dpts"},
}};

constexpr std::string_view map_type_name(map_type id) {
    for (const map_type_row& row : MAP_TYPES)
        if (row.id == id) return row.name;
    return {};
}

constexpr std::optional<map_type> map_type_of_name(std::string_view name) {
    for (const map_type_row& row : MAP_TYPES)
        if (row.name == name) return row.id;
    return std::nullopt;
}

constexpr std::optional<map_type> map_type_of_spelling(std::string_view argument) {
    for (const map_type_row& row : MAP_TYPES)
        if (row.spelling == argument) return row.id;
    return std::nullopt;
}

} // namespace peld
