#pragma once
// The options of a run besides its output format and map type: one table of their spellings,
// kinds, defaults, bounds and setters, which the command line, --help, the dialogue and the Python
// module all read, and what the writers take from them. Which format takes which option is the
// `takes` column of FORMATS (model/formats.hpp).
#include "model/warning_sink.hpp"

#include <array>
#include <cstdint>
#include <limits>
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

// What a value of an option is, which says how the command line reads it, how Python takes it, and
// what its bounds mean.
enum class option_kind {
    flag,     // no value: the batch option sets the opposite of the default; Python's True/False
    text,     // one word, taken as written
    whole,    // a whole number of 32 bits
    count,    // a positive whole number of 32 bits
    positive, // a positive number
    decimals, // -ascii's precision: a whole number within the bounds (its batch value is -ascii's)
    factor    // -ascii's scale: any number
};

struct writer_options;

struct option_row {
    option_id id;
    std::string_view name;     // the Python module's keyword
    std::string_view spelling; // the batch option; empty for -ascii's two values
    option_kind kind;
    double fallback = 0.0; // the default: of a flag 0 (false) or 1 (true)
    double lowest = 0.0;   // the bounds of a number; a count or positive is above `lowest`
    double highest = std::numeric_limits<double>::infinity();
    // Puts a value taken into the writers' options (a number or flag through `set`, a text
    // through `set_text`); null for those of the run itself (-v, -phase, -o), which the command
    // line keeps in the run's settings.
    void (*set)(writer_options&, double) = nullptr;
    void (*set_text)(writer_options&, std::string_view) = nullptr;
    // Its line of --help (empty for the banner's); --help ends one left without its closing newline
    // with the formats that take a flag, or with a number's default.
    std::string_view help;
    std::string_view doc; // what the Python keyword does, for Map.write's docstring
};

// The default of an option, as its row gives it.
constexpr double option_default(option_id id);

struct ascii_options {
    std::int32_t precision = static_cast<std::int32_t>(option_default(option_id::precision));
    double scale = option_default(option_id::scale); // factor on every value
};

struct peak_options {
    double sigma = option_default(option_id::sigma); // the threshold, in sigmas from the mean
    std::int32_t npeaks = static_cast<std::int32_t>(option_default(option_id::npeaks));
};

// What the writers take besides the map and the crystal: the values of the options below.
struct writer_options {
    ascii_options ascii;                                      // -ascii P S
    bool cell = option_default(option_id::cell) != 0.0;       // -cell: one full period of the cell
    peak_options peaks;                                       // -sigma and -npeaks
    double level_step = option_default(option_id::levels);    // -levels
    bool view_3d = option_default(option_id::view_3d) != 0.0; // not -no3d: the report's 3D view
    std::string map_file; // the name the map was read under, for the headers
    warning_sink warn;    // what a writer notices, for the caller to pass on
    // The phase the headers name, when it is not the map's own (-phase took another).
    std::optional<std::string> phase_name;
};

inline constexpr double INT32_LOWEST = std::numeric_limits<std::int32_t>::min();
inline constexpr double INT32_HIGHEST = std::numeric_limits<std::int32_t>::max();

// A row names only what sets its option apart; the rest keep their defaults (g++ warns of every
// member a designated initialiser leaves out, clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
// clang-format off
inline constexpr std::array<option_row, 10> OPTIONS = {{
    // -v acts only as the one argument of an interactive run.
    {.id = option_id::verbose, .name = "verbose", .spelling = "-v", .kind = option_kind::flag},
    {.id = option_id::phase, .name = "phase", .spelling = "-phase", .kind = option_kind::whole,
     .lowest = INT32_LOWEST, .highest = INT32_HIGHEST,
     .help = "-phase N     Take the cell and atoms of phase N of expnam.exp.\n"},
    {.id = option_id::output_name, .name = "output", .spelling = "-o", .kind = option_kind::text,
     .help = "-o NAME      Write the output to NAME.\n"},
    {.id = option_id::precision, .name = "precision", .kind = option_kind::decimals,
     .lowest = 0, .highest = 6,
     .set = [](writer_options& o, double v) { o.ascii.precision = static_cast<std::int32_t>(v); },
     .doc = "decimals, 0 to 6"},
    {.id = option_id::scale, .name = "scale", .kind = option_kind::factor, .fallback = 1.0,
     .lowest = -std::numeric_limits<double>::infinity(),
     .set = [](writer_options& o, double v) { o.ascii.scale = v; },
     .doc = "factor on every value"},
    {.id = option_id::cell, .name = "cell", .spelling = "-cell", .kind = option_kind::flag,
     .set = [](writer_options& o, double v) { o.cell = v != 0.0; },
     .help = "-cell        Write the whole unit cell",
     .doc = "True: one full period of the cell, filled by symmetry"},
    {.id = option_id::sigma, .name = "sigma", .spelling = "-sigma", .kind = option_kind::positive,
     .fallback = 3.0, .set = [](writer_options& o, double v) { o.peaks.sigma = v; },
     .help = "-sigma X     List peaks X sigma from the mean or more",
     .doc = "peaks this many sigmas from the mean or more"},
    {.id = option_id::npeaks, .name = "npeaks", .spelling = "-npeaks", .kind = option_kind::count,
     .fallback = 50, .highest = INT32_HIGHEST,
     .set = [](writer_options& o, double v) { o.peaks.npeaks = static_cast<std::int32_t>(v); },
     .help = "-npeaks N    List at most N maxima and N minima",
     .doc = "at most this many maxima and as many minima"},
    {.id = option_id::levels, .name = "levels", .spelling = "-levels", .kind = option_kind::positive,
     .fallback = 1.0, .set = [](writer_options& o, double v) { o.level_step = v; },
     .help = "-levels S    Contour the report's sections every S sigma",
     .doc = "contours every this many sigmas"},
    // The Python keyword is view_3d=False.
    {.id = option_id::view_3d, .name = "view_3d", .spelling = "-no3d", .kind = option_kind::flag,
     .fallback = 1, .set = [](writer_options& o, double v) { o.view_3d = v != 0.0; },
     .help = "-no3d        Leave the report's 3D view out.\n",
     .doc = "False: the report without its 3D view, as -no3d"},
}};
// clang-format on
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The row of a table (OPTIONS, FORMATS) whose id is `id`: every id has its row.
template <class Table, class Id>
constexpr const typename Table::value_type& row_of(const Table& table, Id id) {
    for (const auto& row : table)
        if (row.id == id) return row;
    return table[0]; // not reached
}

constexpr const option_row& option_info(option_id id) {
    return row_of(OPTIONS, id);
}

constexpr double option_default(option_id id) {
    return option_info(id).fallback;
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

inline constexpr double DEFAULT_PEAK_SIGMA = option_default(option_id::sigma);
inline constexpr std::int32_t DEFAULT_PEAK_COUNT =
    static_cast<std::int32_t>(option_default(option_id::npeaks));
inline constexpr double DEFAULT_LEVEL_STEP = option_default(option_id::levels);

// A default or a bound as --help and the prompts write it: the shortest text that reads back as
// it ("3", "50", "0.5"); and a default as Python writes it ("3.0", "50", "True", "None").
std::string option_number_text(double number);
std::string python_default_text(const option_row& row);

// Whether `number` lies within the row's bounds (above `lowest` for a count or a positive
// number, whole for the kinds that are).
bool within_bounds(const option_row& row, double number);

// The rule for the values of the options that take a number (-sigma, -levels, -npeaks, -phase; a
// phase that names no phase of the file is said by the phase choice): nothing for a value taken,
// else the message that refuses it, with the value as the user wrote it. `whole` says whether the
// text was wholly a number of the kind the option takes.
std::optional<std::string> refused_value(option_id option, double number, bool whole,
                                         std::string_view written);

} // namespace peld
