/*
 * Finds the peaks of a Fourier map and writes them as a text table: header lines that begin with
 * '#', then one row per peak. The statistics are computed once, and both the search and the
 * header's figures take them from there. The whole peak list exists before the first line goes
 * out, because the header gives the counts of maxima and minima. Heading and rows take their
 * widths from one column table, the rows by fixed index, so the two must change together.
 */
#include "writers/peak_table.hpp"

#include "geometry/map_grid.hpp"
#include "geometry/map_statistics.hpp"
#include "text/number_text.hpp"
#include "text/printf_fields.hpp"
#include "text/utf8_text.hpp"

#include <initializer_list>
#include <string_view>

namespace peld {

namespace {

// The columns: name and width. The heading line starts with '#', taken from the first field's
// width, so the names stand over their fields.
struct column {
    std::string_view name;
    // A positive width pads on the left, a negative one on the right, and 0 leaves the text as
    // long as it is.
    int width;
};

// The order is fixed by write_peak(), which takes the widths by position: 4 to 6 for x, y, z and 7
// to 9 for the Cartesian ones. A column put in before the end shifts these indices. The last width
// is 0, so rows end without padding.
constexpr column COLUMNS[] = {
    {"number", 8}, {"sign", 4},     {"height", 11}, {"sigmas", 7}, {"x", 9},
    {"y", 9},      {"z", 9},        {"cart_x", 9},  {"cart_y", 9}, {"cart_z", 9},
    {"atom", -10}, {"distance", 8}, {"mult", 4},    {"mark", 0},
};

// The texts one after another. (Built by appending: GCC 12 warns falsely about the overlap of
// the copies that a chain of operator+ makes.)
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view part : parts) s += part;
    return s;
}

// Pads to the width's absolute value, counted in bytes: "atom" at -10 gets six blanks after it,
// "+" at 4 gets three before it. A longer text is kept whole rather than cut, so it pushes the
// rest of its row to the right.
std::string aligned(std::string_view text, int width) {
    std::string s(text);
    const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    if (s.size() < w) {
        if (width < 0)
            s.append(w - s.size(), ' ');
        else
            s.insert(0, w - s.size(), ' ');
    }
    return s;
}

// A text of the run as one line: control characters become blanks, and trailing blanks go. A
// text that is UTF-8 keeps its letters (a C1 control or a noncharacter becomes a blank); in any
// other text, every byte beyond ASCII becomes a blank.
std::string one_line(std::string_view text) {
    // Decided once for the whole text: a single malformed sequence makes every byte beyond ASCII a
    // blank, those of well-formed letters too.
    const bool utf8 = is_utf8(text);
    std::string s;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (utf8 && byte >= 0x80) {
            // Dereferenced without a test because the whole text was found to be UTF-8 and `at`
            // stands on the first byte of a letter at each pass.
            const utf8_sequence letter = *utf8_sequence_at(text.substr(at));
            if (is_c1_or_noncharacter(letter.code_point))
                s += ' ';
            else
                s += text.substr(at, letter.length);
            // The loop's own ++at steps over the last byte: a letter of three bytes adds 2 here
            // and 1 there.
            at += letter.length - 1;
        } else {
            s += byte < 0x20 || byte >= 0x7F ? ' ' : text[at];
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An atom's label as one token: inner blanks become '_'; an empty label names the atom by its
// number in the phase.
std::string label_token(const nearest_atom& atom) {
    // one_line() has already dropped the trailing blanks, so "C 1 " becomes "C_1", and a label of
    // blanks alone counts as empty.
    std::string s = one_line(atom.label);
    for (char& c : s)
        if (c == ' ') c = '_';
    // The index counts from 0 and the name from 1: index 0 gives "atom1".
    return s.empty() ? cat({"atom", int_text(atom.index + 1)}) : s;
}

void line(output_stream& out, std::string_view text) {
    out.write(text);
    out.put('\n');
}

constexpr std::string_view AXIS_NAME[3] = {"a", "b", "c"};

// The divisions and the region in the order of the cell axes; the points by grid direction.
void write_grid_lines(output_stream& out, const map_header& h) {
    const map_grid g = grid_of(h);
    constexpr std::string_view COORDINATE[3] = {"x", "y", "z"};
    constexpr std::string_view DIRECTION[3] = {"across", "down", "sections"};
    std::string grid = "# grid: divisions";
    std::string region = "# region:";
    // g.axis[d] is the cell axis that grid direction d runs along, so the inner loop looks for the
    // direction belonging to each axis. With g.axis = {1, 0, 2}, the figures for a come from
    // direction 1, those for b from direction 0, and those for c from direction 2.
    for (std::size_t axis = 0; axis < 3; ++axis)
        for (std::size_t d = 0; d < 3; ++d) {
            if (g.axis[d] != axis) continue;
            grid += cat({" ", AXIS_NAME[axis], " ", int_text(h.nxyzi[d])});
            // Without divisions the grid has no positions along the direction.
            const double last = static_cast<double>(std::int64_t{h.nxyzt[d]} - 1);
            region += cat({" ", COORDINATE[axis], " "});
            region += g.divisions[d] > 0
                          ? cat({fixed_unsigned_zero(g.coordinate(d, 0), 0, 5), " to ",
                                 fixed_unsigned_zero(g.coordinate(d, last), 0, 5)})
                          : "- to -";
        }
    grid += "; points";
    for (std::size_t d = 0; d < 3; ++d)
        grid +=
            cat({" ", DIRECTION[d], " ", int_text(h.nxyzt[d]), " (", AXIS_NAME[g.axis[d]], ")"});
    line(out, grid);
    line(out, region);
}

// The thresholds and how many maxima and minima are listed.
void write_peak_counts(output_stream& out, const map_header& h, const peak_table_options& options,
                       const map_statistics& s, const std::vector<map_peak>& peaks) {
    const peak_thresholds t = thresholds_of(s, options.search.sigma);
    // Only maxima are counted; the minima are the rest of the list. Of 30 peaks with 18 maxima, 12
    // are reported as minima.
    std::int64_t maxima = 0;
    for (const map_peak& p : peaks) maxima += p.sign == peak_sign::maximum ? 1 : 0;
    const std::string most = cat({", at most ", int_text(options.search.npeaks), " listed"});
    line(out, cat({"# threshold: ", shortest_text(options.search.sigma), " sigma from the mean"}));
    line(out, cat({"# maxima: ", int_text(maxima), " at or above ",
                   fixed_unsigned_zero(t.maxima, 0, VALUE_DECIMALS), most}));
    if (searches_minima(h))
        line(out, cat({"# minima: ", int_text(static_cast<std::int64_t>(peaks.size()) - maxima),
                       " at or below ", fixed_unsigned_zero(t.minima, 0, VALUE_DECIMALS), most}));
    else
        line(out, cat({"# minima: not searched in a map of type ", one_line(h.maptyp)}));
}

void write_column_heading(output_stream& out) {
    std::string heading = "#";
    for (const column& c : COLUMNS) {
        if (heading.size() > 1) heading += ' ';
        // The '#' takes one place of the first field: "number" is aligned to 7, which with the '#'
        // makes the 8 of the rows. A heading of size 1 holds only the '#', which is how the first
        // column is told from the others.
        heading += heading.size() == 1 ? aligned(c.name, c.width - 1)
                   : c.width == 0      ? std::string(c.name)
                                       : aligned(c.name, c.width);
    }
    line(out, heading);
}

// Texts from the map and the options pass through one_line(), so a line break inside a title
// cannot start a line without its '#'.
void write_header(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                  const peak_table_options& options, const map_statistics& s,
                  const std::vector<map_peak>& peaks, std::string_view space_group) {
    const map_header& h = map.header;
    const unit_cell& cell = crystal.cell;
    line(out, "# peld peak table");
    line(out, cat({"# map file: ", one_line(options.map_file)}));
    line(out, cat({"# map type: ", one_line(h.maptyp)}));
    line(out, cat({"# title: ", one_line(h.title)}));
    // A phase name given in the options takes precedence over the one in the map's header.
    line(out, cat({"# phase: ", one_line(options.phase_name.value_or(h.phase))}));
    line(out, cat({"# space group: ", space_group}));
    line(out, cat({"# cell: a ", fixed_text(cell.a, 0, 6), " b ", fixed_text(cell.b, 0, 6), " c ",
                   fixed_text(cell.c, 0, 6), " alpha ", fixed_text(cell.alpha, 0, 4), " beta ",
                   fixed_text(cell.beta, 0, 4), " gamma ", fixed_text(cell.gamma, 0, 4)}));

    write_grid_lines(out, h);
    line(out, cat({"# distinct points: ", int_text(s.count)}));
    line(out, cat({"# minimum: ", fixed_unsigned_zero(s.minimum, 0, VALUE_DECIMALS)}));
    line(out, cat({"# maximum: ", fixed_unsigned_zero(s.maximum, 0, VALUE_DECIMALS)}));
    line(out, cat({"# mean: ", fixed_unsigned_zero(s.mean, 0, VALUE_DECIMALS)}));
    // The figure printed as sigma is the statistics' rms.
    line(out, cat({"# sigma: ", fixed_unsigned_zero(s.rms, 0, VALUE_DECIMALS)}));

    write_peak_counts(out, h, options, s, peaks);
    write_column_heading(out);
}

// Fields are joined by one blank, and "-" stands where there is no atom, no distance or no mark.
// Each row thus has the same 14 fields and can be split at blanks.
void write_peak(output_stream& out, const map_peak& p) {
    std::string text = int_text(p.number, COLUMNS[0].width);
    auto field = [&](const std::string& value) {
        text += ' ';
        text += value;
    };
    field(aligned(p.sign == peak_sign::maximum ? "+" : "-", COLUMNS[1].width));
    field(fixed_unsigned_zero(p.height, COLUMNS[2].width, VALUE_DECIMALS));
    field(fixed_unsigned_zero(p.sigmas, COLUMNS[3].width, 2));
    for (std::size_t a = 0; a < 3; ++a)
        field(fixed_unsigned_zero(p.frac[a], COLUMNS[4 + a].width, 5));
    for (std::size_t a = 0; a < 3; ++a)
        field(fixed_unsigned_zero(p.cart[a], COLUMNS[7 + a].width, 4));
    // label_token() leaves no blank inside the label, which would otherwise split it into two
    // fields.
    field(aligned(p.atom ? label_token(*p.atom) : "-", COLUMNS[10].width));
    field(p.atom ? fixed_unsigned_zero(p.atom->distance, COLUMNS[11].width, 4)
                 : aligned("-", COLUMNS[11].width));
    field(int_text(p.multiplicity, COLUMNS[12].width));
    field(p.at_atom ? "at_atom" : "-");
    line(out, text);
}

} // namespace

// For symbol S, name N, number 14 and four operations the text is "S (N, number 14), 4
// operations". A name equal to the symbol is not repeated, and an empty name with a number gives
// "S (number 14, origin shifted), 4 operations". With neither a differing name nor a number, the
// parentheses are left out.
std::string space_group_text(const space_group_setting& g) {
    std::string text = one_line(g.symbol);
    std::string about;
    if (!g.name.empty() && g.name != g.symbol) about = cat({g.name, ", "});
    if (g.number > 0)
        about += cat({"number ", int_text(g.number), g.name.empty() ? ", origin shifted" : ""});
    if (!about.empty()) text += cat({" (", about, ")"});
    const std::size_t n = g.operations.size();
    text +=
        cat({", ", int_text(static_cast<std::int64_t>(n)), n == 1 ? " operation" : " operations"});
    return text;
}

void write_peak_table(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices, const peak_table_options& options) {
    const space_group_setting& symmetry = crystal.symmetry;
    const map_statistics statistics = statistics_of(map);
    const std::vector<map_peak> peaks =
        find_peaks(map, crystal, matrices, symmetry.operations, options.search, statistics);
    write_header(out, map, crystal, options, statistics, peaks, space_group_text(symmetry));
    for (const map_peak& p : peaks) write_peak(out, p);
    // The stream passes its buffer on only when it is full or told to, and destroying it does not
    // do so: without this call the end of the table, or all of a short one, would not reach the
    // sink.
    out.finish();
}

} // namespace peld
