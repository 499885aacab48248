#pragma once
// The options of a run besides its output format and map type: one table of their spellings and
// values, and what the writers take from them, with the defaults that the command line, the
// dialogue and the Python module all start from. Which format takes which option is the
// `takes` column of FORMATS (model/formats.hpp).
#include "model/warning_sink.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peld {

enum class option_id {
    verbose,
    phase,
    output_name,
    precision,
    scale,
    cell,
    sigma,
    npeaks,
    levels,
    view_3d
};

struct option_row {
    option_id id;
    std::string_view name;     // the Python module's keyword
    std::string_view spelling; // the batch option; empty for -ascii's two values
    int values;                // arguments after it that it reads (still compared with the options)
    std::string_view help;     // its line of --help; empty for those of the banner's usage text
};

// clang-format off
inline constexpr std::array<option_row, 10> OPTIONS = {{
    // -v acts only as the one argument of an interactive run.
    {.id = option_id::verbose, .name = "verbose", .spelling = "-v", .values = 0, .help = ""},
    {.id = option_id::phase, .name = "phase", .spelling = "-phase", .values = 1,
     .help = "-phase N     Take the cell and atoms of phase N of expnam.exp.\n"},
    {.id = option_id::output_name, .name = "output", .spelling = "-o", .values = 1,
     .help = "-o NAME      Write the output to NAME.\n"},
    {.id = option_id::precision, .name = "precision", .spelling = "", .values = 0, .help = ""},
    {.id = option_id::scale, .name = "scale", .spelling = "", .values = 0, .help = ""},
    // --help ends this line with the formats that take the option.
    {.id = option_id::cell, .name = "cell", .spelling = "-cell", .values = 0,
     .help = "-cell        Write the whole unit cell"},
    {.id = option_id::sigma, .name = "sigma", .spelling = "-sigma", .values = 1,
     .help = "-sigma X     List peaks X sigma from the mean or more (default 3).\n"},
    {.id = option_id::npeaks, .name = "npeaks", .spelling = "-npeaks", .values = 1,
     .help = "-npeaks N    List at most N maxima and N minima (default 50).\n"},
    {.id = option_id::levels, .name = "levels", .spelling = "-levels", .values = 1,
     .help = "-levels S    Contour the report's sections every S sigma (default 1).\n"},
    // The Python keyword is view_3d=False.
    {.id = option_id::view_3d, .name = "view_3d", .spelling = "-no3d", .values = 0,
     .help = "-no3d        Leave the report's 3D view out.\n"},
}};
// clang-format on

constexpr const option_row& option_info(option_id id) {
    for (const option_row& row : OPTIONS)
        if (row.id == id) return row;
    return OPTIONS[0]; // not reached: every id has its row
}

constexpr std::optional<option_row> option_of_spelling(std::string_view argument) {
    for (const option_row& row : OPTIONS)
        if (!row.spelling.empty() && row.spelling == argument) return row;
    return std::nullopt;
}

// A set of options, as a format's row lists those it takes.
class option_set {
  public:
    constexpr option_set() = default;
    constexpr option_set(std::initializer_list<option_id> ids) {
        for (option_id id : ids) bits_ |= bit(id);
    }
    constexpr bool contains(option_id id) const { return (bits_ & bit(id)) != 0; }

  private:
    static constexpr unsigned bit(option_id id) { return 1u << static_cast<unsigned>(id); }
    unsigned bits_ = 0;
};

inline constexpr double DEFAULT_PEAK_SIGMA = 3.0;
inline constexpr std::int32_t DEFAULT_PEAK_COUNT = 50;
inline constexpr double DEFAULT_LEVEL_STEP = 1.0; // sigma between the report's contour levels

struct ascii_options {
    std::int32_t precision = 0; // decimals, 0 to 6
    double scale = 1.0;         // factor on every value
};

struct peak_options {
    double sigma = DEFAULT_PEAK_SIGMA;        // the threshold, in sigmas from the mean
    std::int32_t npeaks = DEFAULT_PEAK_COUNT; // the longest list of maxima, and of minima
};

// What the writers take besides the map and the crystal: the values of the options above.
struct writer_options {
    ascii_options ascii;                    // -ascii P S
    bool cell = false;                      // -cell: one full period of the cell
    peak_options peaks;                     // -sigma and -npeaks
    double level_step = DEFAULT_LEVEL_STEP; // -levels
    bool view_3d = true;                    // not -no3d: the report's 3D view
    std::string map_file;                   // the name the map was read under, for the headers
    warning_sink warn;                      // what a writer notices, for the caller to pass on
    // The phase the headers name, when it is not the map's own (-phase took another).
    std::optional<std::string> phase_name;
};

// The rule for the values of -sigma, -levels (a positive number), -npeaks (a positive whole
// number of 32 bits) and -phase (a whole number of 32 bits; one that names no phase of the file is
// said by the phase choice): nothing for a value taken, else the message that refuses it, with
// the value as the user wrote it. `whole` says whether the text was wholly a number of the kind
// the option takes.
std::optional<std::string> refused_value(option_id option, double number, bool whole,
                                         std::string_view written);

} // namespace peld
