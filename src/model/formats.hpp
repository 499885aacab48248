#pragma once
// The output formats and the GSAS map types, each one table that the command line, the dialogue,
// --help, the Python module and the dispatch all read. A format is added as one row here and one
// writer; an option a format takes, as its `takes` column and its use in the writer.
#include "model/options.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace peld {

enum class output_format { ascii, wingx, march, xd, ccp4, peaks, cube, report };

enum class file_mode { text, binary };

struct format_row {
    output_format id;
    std::string_view menu_word;                // as the dialogue's menu and answers name it
    std::string_view menu_text;                // what the menu says of it, when in_menu
    std::array<std::string_view, 2> spellings; // batch options; an empty one is no spelling
    std::string_view extension;                // of the batch output name
    file_mode mode;
    bool in_menu = false;       // offered by the interactive menu
    bool needs_cell = false;    // written from the cell matrices: a bad cell ends the run first
    bool uses_symmetry = false; // carries the space group: the experiment file's symbol is read
    // Written a section at a time in the map's own order, so that the run reads the sections in
    // turn and holds one (-cell needs them all).
    bool by_section = false;
    // Sampled plane after plane of constant Cartesian z, each plane between two sections when
    // the sections follow c: the run then reads them as the planes reach them.
    bool by_plane = false;
    option_set takes;        // the options of its own that it takes (-cell, -sigma, ...)
    std::string_view help;   // its line of --help, when the banner's usage text lists it not
    std::string_view notice; // what an interactive run says before it writes one
};

// A row names only what sets its format apart; the rest keep their defaults (g++ warns of every
// member a designated initialiser leaves out, clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
// clang-format off
inline constexpr std::array<format_row, 8> FORMATS = {{
    {.id = output_format::ascii, .menu_word = "ASCII", .menu_text = "Plain ASCII dump",
     .spellings = {"-ascii", "-a"},
     .extension = ".txt", .mode = file_mode::text, .in_menu = true, .by_section = true,
     .takes = {option_id::precision, option_id::scale}},
    {.id = output_format::wingx, .menu_word = "WINGX", .menu_text = "WinGX map format (binary)",
     .spellings = {"-wingx", "-w"},
     .extension = ".map", .mode = file_mode::binary, .in_menu = true, .by_section = true},
    {.id = output_format::march, .menu_word = "MARCH", .menu_text = "Marching Cube format (text)",
     .spellings = {"-march", "-m"},
     .extension = ".fou", .mode = file_mode::text, .in_menu = true, .needs_cell = true,
     .by_plane = true},
    {.id = output_format::xd, .menu_word = "XD", .menu_text = "Project XD *.grd format (text)",
     .spellings = {"-xd", "-x"},
     .extension = ".grd", .mode = file_mode::text, .in_menu = true, .needs_cell = true,
     .by_plane = true, .notice = "Project XD output type not fully implemented.\n"},
    {.id = output_format::ccp4, .menu_word = "CCP4", .spellings = {"-ccp4", ""},
     .extension = ".ccp4", .mode = file_mode::binary, .needs_cell = true, .uses_symmetry = true,
     .by_section = true, .takes = {option_id::cell},
     .help = "-ccp4        Output expnam.ccp4 CCP4/MRC map with its space group.\n"},
    // Cartesian positions and distances to atoms need the cell; neighbours, merging and the
    // nearest atoms the space group.
    {.id = output_format::peaks, .menu_word = "PEAKS", .spellings = {"-peaks", ""},
     .extension = ".pks", .mode = file_mode::text, .needs_cell = true, .uses_symmetry = true,
     .takes = {option_id::sigma, option_id::npeaks},
     .help = "-peaks       Output expnam.pks table of the map's peaks and holes.\n"},
    {.id = output_format::cube, .menu_word = "CUBE", .spellings = {"-cube", ""},
     .extension = ".cube", .mode = file_mode::text, .needs_cell = true, .by_section = true,
     .takes = {option_id::cell},
     .help = "-cube        Output expnam.cube Gaussian cube file with the atoms.\n"},
    // The sections' true geometry and the peak table need the cell; the atoms' images and the
    // peaks the space group.
    {.id = output_format::report, .menu_word = "REPORT", .spellings = {"-report", ""},
     .extension = ".html", .mode = file_mode::text, .needs_cell = true, .uses_symmetry = true,
     .takes = {option_id::sigma, option_id::npeaks, option_id::levels, option_id::view_3d},
     .help = "-report      Output expnam.html page of the map's contoured sections and peaks.\n"},
}};
// clang-format on
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr const format_row& format_info(output_format id) {
    return row_of(FORMATS, id);
}

constexpr bool takes_option(output_format format, option_id option) {
    return format_info(format).takes.contains(option);
}

// Whether a run that writes `format` takes the map's sections one at a time, for a map whose
// sections follow the cell axis `section_axis` (0 a, 1 b, 2 c).
constexpr bool writes_by_section(output_format format, bool cell, std::size_t section_axis) {
    const format_row& row = format_info(format);
    return (row.by_section || (row.by_plane && section_axis == 2)) &&
           !(cell && takes_option(format, option_id::cell));
}

// The batch spellings of the formats that take `option`, listed as "-ccp4, -cube" or, with " and "
// as `last_separator`, "-ccp4 and -cube".
std::string formats_taking(option_id option, std::string_view last_separator = ", ");

// The menu words of the formats the dialogue offers, as "ASCII, WINGX, MARCH or XD" with " or " as
// `last_separator`.
std::string menu_words(std::string_view last_separator = ", ");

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

// A map type is added as one row here (the dialogue, the command line, the file names and Python
// read the table) and its enumerator.
struct map_type_row {
    map_type id;
    std::string_view name;     // in the file's record 1, the file name and the dialogue
    std::string_view spelling; // the batch option
    bool difference;           // a difference map: its minima are listed and drawn too
};

inline constexpr std::array<map_type_row, 6> MAP_TYPES = {{
    {map_type::delf, "DELF", "-delf", true},
    {map_type::fobs, "FOBS", "-fobs", false},
    {map_type::fclc, "FCLC", "-fclc", false},
    {map_type::nfdf, "NFDF", "-nfdf", true},
    {map_type::ptsn, "PTSN", "-ptsn", false},
    {map_type::dpts, "DPTS", "-dpts", false},
}};

// The names of the map types, as "DELF, FOBS, ... or DPTS" with " or " as `last_separator`.
std::string map_type_names(std::string_view last_separator = ", ");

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

// Whether the map type that a header names (record 1's maptyp) is a difference map.
constexpr bool is_difference_map(std::string_view name) {
    for (const map_type_row& row : MAP_TYPES)
        if (row.name == name) return row.difference;
    return false;
}

constexpr std::optional<map_type> map_type_of_spelling(std::string_view argument) {
    for (const map_type_row& row : MAP_TYPES)
        if (row.spelling == argument) return row.id;
    return std::nullopt;
}

} // namespace peld
