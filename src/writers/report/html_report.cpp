#include "writers/report/html_report.hpp"

#include "geometry/contours.hpp"
#include "geometry/map_grid.hpp"
#include "geometry/map_statistics.hpp"
#include "geometry/section_plane.hpp"
#include "geometry/symmetry_images.hpp"
#include "text/number_text.hpp"
#include "text/printf_fields.hpp"
#include "writers/peak_table.hpp"
#include "writers/report/svg_plot.hpp"
#include "writers/report/view_3d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

namespace peld {

namespace {

constexpr std::string_view COORDINATE = "xyz";
constexpr std::string_view EDGE = "abc";
constexpr std::size_t HISTOGRAM_BINS = 50;
// The longer side of a section's drawing, in CSS pixels.
constexpr double SECTION_SIZE = 400;
// Drawings whose grid steps are at least this many pixels apart keep a decimal in their
// coordinates; finer ones (a grid of a hundred points or more along the drawing) are written in
// whole pixels, which is all that a step of a few pixels can show, and keeps the page of a large
// noisy map small.
constexpr double PIXELS_FOR_A_DECIMAL = 4;

constexpr std::string_view STYLE =
    "body{font-family:sans-serif;color:#202020;background:#ffffff;margin:1em 2em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}"
    "table{border-collapse:collapse}"
    "th,td{padding:2px 8px;text-align:left;vertical-align:top}"
    "table.peaks{font-size:0.9em}table.peaks th,table.peaks td{padding:2px 5px}"
    "table.peaks th{border-bottom:1px solid #999999}"
    "table.peaks td{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "table.peaks td.text{text-align:left}"
    "table.peaks tbody tr:nth-child(even){background:#f2f2f2}"
    "div.plots{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}"
    "div.plot{border:1px solid #dddddd}"
    "p.note{font-size:0.9em;margin:0 8px 6px 8px}";

void add(std::string& out, std::string_view text) {
    out.append(text);
}

// A field of the map's header or of the experiment file as a reader sees it: up to its first NUL,
// without the blanks around it.
std::string_view trimmed(std::string_view text) {
    text = c_text(text);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "%.*f", with a value that rounds to zero written without its sign; "-" for no value.
std::string fixed(double value, int precision) {
    if (!std::isfinite(value)) return std::isnan(value) ? "-" : value > 0 ? "inf" : "-inf";
    return fixed_unsigned_zero(value, 0, precision);
}

std::string count_text(std::uint64_t n, std::string_view one, std::string_view many) {
    std::string text = int_text(static_cast<std::int64_t>(n));
    text.push_back(' ');
    text.append(n == 1 ? one : many);
    return text;
}

// The section's values, or none when it holds fewer than its points (a map built in memory).
section_values values_of(const fourier_map& map, const map_grid& g, std::size_t k) {
    const auto across = static_cast<std::size_t>(g.points[0]);
    const auto down = static_cast<std::size_t>(g.points[1]);
    const section_vector& values = map.sections[k].values;
    if (down != 0 && across > values.size() / down) return {};
    return {std::span<const float>(values.data(), across * down), across, down};
}

// The steps of a section's grid in Angstrom: across and down at the cell's angle between the two
// axes they follow. Without divisions or a cell there are none, and the plot is drawn square.
plane_steps steps_of(const map_grid& g, const unit_cell& cell) {
    const std::array<double, 3> edges = {cell.a, cell.b, cell.c};
    const std::array<double, 3> angles = {cell.alpha, cell.beta, cell.gamma}; // opposite an axis
    if (!(g.divisions[0] > 0) || !(g.divisions[1] > 0)) return {{0, 0}, {0, 0}};
    const std::size_t across = g.axis[0], down = g.axis[1];
    return section_plane_steps(edges[across] / g.divisions[0], edges[down] / g.divisions[1],
                               angles[3 - across - down]);
}

// An atom's name on the plots: its label, or its element, or its number in the phase.
std::string atom_name(const atom_record& atom, std::size_t index) {
    std::string_view name = trimmed(atom.label);
    if (name.empty()) name = trimmed(atom.element);
    if (!name.empty()) return std::string(name);
    return "atom " + int_text(static_cast<std::int64_t>(index + 1));
}

// Every site of every atom with a position, as the space group makes them.
std::vector<symmetry_image> drawn_images(const crystal_model& crystal,
                                         const cell_matrices& matrices) {
    std::vector<symmetry_op> ops = crystal.symmetry.operations;
    if (ops.empty()) ops.push_back(IDENTITY_OP);
    std::vector<symmetry_image> images = symmetry_images(crystal.atoms, ops, matrices);
    std::erase_if(images, [](const symmetry_image& image) {
        return !std::isfinite(image.frac[0]) || !std::isfinite(image.frac[1]) ||
               !std::isfinite(image.frac[2]);
    });
    return images;
}

// The atoms drawn on section k: the lattice translations of each image that put it within half
// a section spacing of the plane (-1/2 <= offset < 1/2, so that an atom half-way between two
// sections is drawn on one) and on the section's grid or within half a step of it.
struct section_atoms {
    std::vector<plot_atom> drawn;
    std::uint64_t total = 0; // drawn and not drawn (beyond MAX_ATOMS_PER_SECTION)
};

// The whole numbers t with low <= start + t * period <= high.
std::pair<double, double> translations_within(double start, double period, double low,
                                              double high) {
    return {std::ceil((low - start) / period), std::floor((high - start) / period)};
}

section_atoms atoms_in_section(const map_grid& g, std::size_t k,
                               const std::vector<symmetry_image>& images,
                               const std::vector<std::string>& names) {
    section_atoms result;
    if (!g.positioned) return result;
    const double plane = static_cast<double>(k);
    std::array<double, 2> last{};
    for (std::size_t d = 0; d < 2; ++d) last[d] = static_cast<double>(g.points[d] - 1);
    for (const symmetry_image& image : images) {
        std::array<double, 3> at{}; // grid index of the image, by direction
        for (std::size_t d = 0; d < 3; ++d) at[d] = g.position(d, image.frac);
        // The translation along the sections that brings the image nearest the plane.
        const double t = std::ceil((plane - 0.5 - at[2]) / g.divisions[2]);
        const double offset = at[2] + t * g.divisions[2] - plane;
        if (!(offset >= -0.5 && offset < 0.5)) continue;
        std::array<std::pair<double, double>, 2> range{};
        std::uint64_t count = 1;
        for (std::size_t d = 0; d < 2; ++d) {
            range[d] = translations_within(at[d], g.divisions[d], -0.5, last[d] + 0.5);
            const double n = range[d].second - range[d].first + 1;
            count = n < 1 ? 0 : count * static_cast<std::uint64_t>(std::min(n, 4e9));
        }
        result.total = std::min<std::uint64_t>(result.total + count, UINT64_C(1) << 62);
        for (double t0 = range[0].first; t0 <= range[0].second; ++t0)
            for (double t1 = range[1].first; t1 <= range[1].second; ++t1) {
                if (result.drawn.size() == MAX_ATOMS_PER_SECTION) return result;
                result.drawn.push_back(
                    {names[image.atom],
                     {at[0] + t0 * g.divisions[0], at[1] + t1 * g.divisions[1]}});
            }
    }
    return result;
}

// The section whose plane is nearest a peak: the grid point it was refined from lies in it.
std::size_t section_of(const map_peak& p) {
    return static_cast<std::size_t>(std::max(p.grid[2], 0));
}

// Of the sections drawn (ascending), the one nearest section k; the lower of two as near.
std::size_t nearest_drawn(const std::vector<std::size_t>& drawn, std::size_t k) {
    const auto above = std::lower_bound(drawn.begin(), drawn.end(), k);
    if (above == drawn.end()) return drawn.back();
    if (above == drawn.begin() || *above == k) return *above;
    const std::size_t below = *(above - 1);
    return k - below <= *above - k ? below : *above;
}

// "1-20, 45, 47-90" (section numbers from 1) of ascending indices.
std::string ranges_text(const std::vector<std::size_t>& indices) {
    std::string text;
    for (std::size_t n = 0; n < indices.size();) {
        std::size_t m = n;
        while (m + 1 < indices.size() && indices[m + 1] == indices[m] + 1) ++m;
        if (!text.empty()) text.append(", ");
        text.append(int_text(static_cast<std::int64_t>(indices[n] + 1)));
        if (m > n)
            text.append("&#8211;").append(int_text(static_cast<std::int64_t>(indices[m] + 1)));
        n = m + 1;
    }
    return text;
}

void row(std::string& out, std::string_view name, std::string_view html) {
    add(out, "<tr><th scope=\"row\">");
    add(out, name);
    add(out, "</th><td>");
    add(out, html);
    add(out, "</td></tr>\n");
}

std::string escaped(std::string_view text) {
    std::string s;
    append_escaped(s, text);
    return s;
}

struct report_facts {
    const fourier_map& map;
    const crystal_model& crystal;
    const html_report_options& options;
    const map_grid& grid;
    const map_statistics& statistics;
    const std::vector<map_peak>& peaks;
    const std::vector<std::size_t>& drawn;
};

// The grid's divisions, points and region.
void grid_rows(std::string& out, const report_facts& f) {
    const map_header& h = f.map.header;
    const map_grid& g = f.grid;
    // The divisions and the region in the order of the cell axes; the points by grid direction.
    std::string divisions, region;
    for (std::size_t axis = 0; axis < 3; ++axis)
        for (std::size_t d = 0; d < 3; ++d) {
            if (g.axis[d] != axis) continue;
            if (!divisions.empty()) divisions.append(", ");
            divisions.append(1, EDGE[axis]).append(" ").append(int_text(h.nxyzi[d]));
            if (!region.empty()) region.append(", ");
            const double last = static_cast<double>(std::int64_t{h.nxyzt[d]} - 1);
            region.append(1, COORDINATE[axis]).append(" ");
            region.append(fixed(g.coordinate(d, 0), 5) + " to " + fixed(g.coordinate(d, last), 5));
        }
    constexpr std::string_view DIRECTION[3] = {" across (", " down (", " sections along "};
    std::string points;
    for (std::size_t d = 0; d < 3; ++d) {
        if (d > 0) points.append(d == 2 ? " and " : ", ");
        points.append(int_text(h.nxyzt[d])).append(DIRECTION[d]).append(1, COORDINATE[g.axis[d]]);
        if (d < 2) points.append(")");
    }
    row(out, "Grid", "divisions of the cell " + divisions + "; points " + points);
    row(out, "Region", region + " (fractional)");
}

// The map's values and the contours drawn of them.
void value_rows(std::string& out, const report_facts& f) {
    const map_statistics& s = f.statistics;
    row(out, "Distinct points", int_text(s.count));
    row(out, "Minimum", fixed(s.minimum, VALUE_DECIMALS));
    row(out, "Maximum", fixed(s.maximum, VALUE_DECIMALS));
    row(out, "Mean", fixed(s.mean, VALUE_DECIMALS));
    row(out, "&#963;",
        fixed(s.rms, VALUE_DECIMALS) + " (root-mean-square deviation from the mean)");

    const double step = f.options.level_step;
    row(out, "Contours",
        "every " + shortest_text(step) + "&#963; (" + fixed(step * s.rms, VALUE_DECIMALS) +
            ") from the mean " + fixed(s.mean, VALUE_DECIMALS) +
            ": above it solid, below it dashed; the mean itself is not drawn; at most " +
            int_text(MAX_LEVELS_DRAWN) + " levels above it and " + int_text(MAX_LEVELS_DRAWN) +
            " below in a section: where there are more, every k-th, as its caption says");
}

void peak_row(std::string& out, const report_facts& f) {
    const map_header& h = f.map.header;
    const map_statistics& s = f.statistics;
    const peak_thresholds t = thresholds_of(s, f.options.search.sigma);
    std::uint64_t maxima = 0;
    for (const map_peak& p : f.peaks) maxima += p.sign == peak_sign::maximum ? 1 : 0;
    const std::string most = ", at most " + int_text(f.options.search.npeaks) + " listed";
    std::string peaks = count_text(maxima, "maximum", "maxima") + " at or above " +
                        fixed(t.maxima, VALUE_DECIMALS) + " (" +
                        shortest_text(f.options.search.sigma) + "&#963; above the mean)" + most +
                        "; ";
    if (searches_minima(h))
        peaks += count_text(f.peaks.size() - maxima, "minimum", "minima") + " at or below " +
                 fixed(t.minima, VALUE_DECIMALS) + most;
    else
        peaks += "minima not searched in a map of type " + escaped(trimmed(h.maptyp));
    row(out, "Peaks", peaks);
}

// The atoms and the sections drawn.
void drawing_rows(std::string& out, const report_facts& f) {
    const map_grid& g = f.grid;
    const std::size_t atoms = f.crystal.natoms > 0 ? f.crystal.atoms.size() : 0;
    std::string atom_text = count_text(atoms, "atom", "atoms") + " in the phase";
    if (atoms > 0 && g.positioned)
        atom_text += "; every image within half a section spacing (" +
                     fixed(0.5 / g.divisions[2], 5) + " in " + COORDINATE[g.axis[2]] +
                     ") of a section's plane is drawn on it";
    row(out, "Atoms", atom_text);

    std::string sections = count_text(g.sections.size(), "section", "sections") + " along " +
                           COORDINATE[g.axis[2]] + ", numbered from 1 in the file's order";
    if (f.drawn.size() == g.sections.size())
        sections += g.sections.size() == 0   ? ""
                    : g.sections.size() == 1 ? "; drawn"
                                             : "; all drawn";
    else
        sections +=
            "; " + int_text(static_cast<std::int64_t>(f.drawn.size())) +
            " drawn, those nearest the sections of the highest peaks: " + ranges_text(f.drawn);
    row(out, "Sections", sections);
}

// The histogram of the distinct values that are numbers, in equal bins from the lowest to the
// highest.
struct value_bins {
    std::vector<std::uint64_t> counts;
    double lowest = 0, width = 0;
};

value_bins histogram_of(const report_facts& f) {
    const map_header& h = f.map.header;
    const map_grid& g = f.grid;
    const std::array<std::int32_t, 3> n = distinct_points(h);
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    auto each_value = [&](auto&& use) {
        if (g.sections.size() < static_cast<std::size_t>(std::max(n[2], 0))) return;
        for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(n[2], 0)); ++k) {
            const section_values v = values_of(f.map, g, k);
            if (v.values.empty()) continue;
            for (std::size_t j = 0; j < static_cast<std::size_t>(std::max(n[1], 0)); ++j)
                for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n[0], 0)); ++i) {
                    const double value = v.values[i + j * v.across];
                    if (std::isfinite(value)) use(value);
                }
        }
    };
    each_value([&](double v) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    });
    std::vector<std::uint64_t> counts(HISTOGRAM_BINS, 0);
    // A map of one value has its one bar in the middle of a unit range.
    if (lowest == highest) {
        lowest -= 0.5;
        highest += 0.5;
    }
    const double width = (highest - lowest) / HISTOGRAM_BINS;
    if (width > 0 && std::isfinite(width))
        each_value([&](double v) {
            const double bin = std::floor((v - lowest) / width);
            const std::size_t at =
                bin >= HISTOGRAM_BINS - 1 ? HISTOGRAM_BINS - 1 : static_cast<std::size_t>(bin);
            ++counts[at];
        });
    return {std::move(counts), lowest, width};
}

void write_summary(std::string& out, const report_facts& f) {
    const map_header& h = f.map.header;
    const unit_cell& cell = f.crystal.cell;
    add(out, "<section id=\"summary\">\n<h2>Summary</h2>\n<table class=\"summary\">\n");
    row(out, "Map file", escaped(f.options.map_file));
    row(out, "Map type", escaped(trimmed(h.maptyp)));
    row(out, "Title", escaped(trimmed(h.title)));
    row(out, "Phase", escaped(trimmed(f.options.phase_name.value_or(h.phase))));
    row(out, "Cell",
        "a " + fixed(cell.a, 4) + " &#197;, b " + fixed(cell.b, 4) + " &#197;, c " +
            fixed(cell.c, 4) + " &#197;; &#945; " + fixed(cell.alpha, 3) + "&#176;, &#946; " +
            fixed(cell.beta, 3) + "&#176;, &#947; " + fixed(cell.gamma, 3) + "&#176;");
    row(out, "Space group", escaped(space_group_text(f.crystal.symmetry)));

    grid_rows(out, f);
    value_rows(out, f);
    peak_row(out, f);
    drawing_rows(out, f);
    add(out, "</table>\n");
    add(out, "<h3>Values</h3>\n");
    const value_bins bins = histogram_of(f);
    histogram_plot plot;
    plot.counts = bins.counts;
    plot.lowest = bins.lowest;
    plot.bin_width = bins.width;
    plot.mean = f.statistics.mean;
    plot.sigma = f.statistics.rms;
    append_histogram_svg(out, plot, {SECTION_SIZE, 1});
    add(out, "\n</section>\n");
}

void write_peaks(std::string& out, const report_facts& f) {
    add(out, "<section id=\"peaks\">\n<h2>Peaks</h2>\n");
    if (f.peaks.empty()) {
        add(out, "<p>No peak reaches the threshold.</p>\n</section>\n");
        return;
    }
    add(out, "<table class=\"peaks\">\n<thead><tr><th>number</th><th>sign</th><th>height</th>"
             "<th>&#963;</th><th>x</th><th>y</th><th>z</th><th>X (&#197;)</th>"
             "<th>Y (&#197;)</th><th>Z (&#197;)</th><th>nearest atom</th>"
             "<th>distance (&#197;)</th><th>multiplicity</th><th>at the atom</th>"
             "<th>plot</th></tr></thead>\n<tbody>\n");
    for (const map_peak& p : f.peaks) {
        add(out, "<tr><td>");
        add(out, int_text(p.number));
        add(out, p.sign == peak_sign::maximum ? "</td><td class=\"text\">+"
                                              : "</td><td class=\"text\">-");
        add(out, "</td><td>" + fixed(p.height, VALUE_DECIMALS) + "</td><td>" + fixed(p.sigmas, 2));
        for (const double v : p.frac) add(out, "</td><td>" + fixed(v, 5));
        for (const double v : p.cart) add(out, "</td><td>" + fixed(v, 4));
        add(out, "</td><td class=\"text\">");
        add(out, p.atom ? escaped(trimmed(p.atom->label)) : "-");
        add(out, "</td><td>");
        add(out, p.atom ? fixed(p.atom->distance, 4) : "-");
        add(out, "</td><td>" + int_text(p.multiplicity) + "</td><td class=\"text\">");
        add(out, p.at_atom ? "yes" : "-");
        add(out, "</td><td class=\"text\">");
        if (!f.drawn.empty()) {
            const std::size_t k = nearest_drawn(f.drawn, section_of(p));
            add(out, "<a href=\"#" + section_id(k) + "\">section " +
                         int_text(static_cast<std::int64_t>(k + 1)) + "</a>");
        }
        add(out, "</td></tr>\n");
    }
    add(out, "</tbody>\n</table>\n</section>\n");
}

} // namespace

std::vector<std::size_t> sections_to_draw(std::size_t count, std::span<const std::size_t> seeds,
                                          std::size_t limit) {
    std::vector<std::size_t> drawn;
    if (count <= limit) {
        for (std::size_t k = 0; k < count; ++k) drawn.push_back(k);
        return drawn;
    }
    std::vector<std::size_t> places; // the distinct seeds inside the map, in their order
    for (const std::size_t s : seeds)
        if (s < count && std::find(places.begin(), places.end(), s) == places.end())
            places.push_back(s);
    if (places.empty()) {
        for (std::size_t k = 0; k < limit; ++k) drawn.push_back(k);
        return drawn;
    }
    using rank = std::tuple<std::size_t, std::size_t, std::size_t>; // distance, seed, section
    std::vector<rank> ranks;
    ranks.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        rank best{std::numeric_limits<std::size_t>::max(), 0, k};
        for (std::size_t n = 0; n < places.size(); ++n) {
            const std::size_t distance = k > places[n] ? k - places[n] : places[n] - k;
            if (distance < std::get<0>(best)) best = {distance, n, k};
        }
        ranks.push_back(best);
    }
    std::nth_element(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(limit),
                     ranks.end());
    for (std::size_t n = 0; n < limit; ++n) drawn.push_back(std::get<2>(ranks[n]));
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

std::string section_id(std::size_t index) {
    return "section-" + int_text(static_cast<std::int64_t>(index + 1));
}

namespace {

// What the summary and the rest of the report are written from: the statistics, the peaks of
// the table and the sections drawn.
struct report_parts {
    map_grid grid;
    map_statistics statistics;
    std::vector<map_peak> peaks;
    std::vector<std::size_t> drawn;
};

report_parts parts_of(const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices, const html_report_options& options) {
    const map_grid grid = grid_of(map.header, map.sections);
    const map_statistics statistics = statistics_of(map);
    std::vector<map_peak> peaks =
        find_peaks(map, crystal, matrices, crystal.symmetry.operations, options.search, statistics);

    // The sections of the peaks, highest first; without a peak, the section of the highest value.
    std::vector<std::size_t> seeds;
    for (const map_peak& p : peaks) seeds.push_back(section_of(p));
    if (seeds.empty() && grid.sections.size() > MAX_REPORT_SECTIONS) {
        double highest = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < grid.sections.size(); ++k)
            for (const float v : values_of(map, grid, k).values)
                if (v > highest) {
                    highest = v;
                    seeds = {k};
                }
    }
    std::vector<std::size_t> drawn = sections_to_draw(grid.sections.size(), seeds);
    return {grid, statistics, std::move(peaks), std::move(drawn)};
}

} // namespace

void write_html_report_summary(output_stream& out, const fourier_map& map,
                               const crystal_model& crystal, const cell_matrices& matrices,
                               const html_report_options& options) {
    const report_parts parts = parts_of(map, crystal, matrices, options);
    std::string text;
    write_summary(text,
                  {map, crystal, options, parts.grid, parts.statistics, parts.peaks, parts.drawn});
    out.write(text);
}

// The pixels of a grid step, as the drawing scales the parallelogram of the section's grid to the
// size of its longer side across the page or down it.
double grid_step_pixels(const map_grid& grid, const plane_steps& steps) {
    const double last_i = static_cast<double>(std::max<std::int64_t>(grid.points[0] - 1, 1));
    const double last_j = static_cast<double>(std::max<std::int64_t>(grid.points[1] - 1, 1));
    double extent = 0;
    for (std::size_t xy = 0; xy < 2; ++xy) {
        const double a = last_i * steps.across[xy], d = last_j * steps.down[xy];
        extent = std::max(extent, std::max({0.0, a, d, a + d}) - std::min({0.0, a, d, a + d}));
    }
    const double step = std::min(std::hypot(steps.across[0], steps.across[1]),
                                 std::hypot(steps.down[0], steps.down[1]));
    return extent > 0 && std::isfinite(extent) ? SECTION_SIZE * step / extent : 0.0;
}

// What every section's drawing shares: the atoms' names and images, the grid's steps in the
// plane, the drawing's options and the contours' spacing.
struct section_drawing {
    std::vector<std::string> names;
    std::vector<symmetry_image> images;
    plane_steps steps;
    svg_options options;
    double spacing = 0;
};

section_drawing drawing_of(const report_facts& f, const cell_matrices& matrices) {
    section_drawing d;
    if (f.crystal.natoms > 0)
        for (std::size_t n = 0; n < f.crystal.atoms.size(); ++n)
            d.names.push_back(atom_name(f.crystal.atoms[n], n));
    if (!d.names.empty()) d.images = drawn_images(f.crystal, matrices);
    d.steps = steps_of(f.grid, f.crystal.cell);
    d.options = {SECTION_SIZE, grid_step_pixels(f.grid, d.steps) >= PIXELS_FOR_A_DECIMAL ? 1 : 0,
                 true};
    d.spacing = f.options.level_step * f.statistics.rms;
    return d;
}

// Section k drawn, with the note on atoms left out.
void append_section(std::string& text, const report_facts& f, const section_drawing& d,
                    std::size_t k) {
    const map_grid& grid = f.grid;
    const map_statistics& statistics = f.statistics;
    const section_values values = values_of(f.map, grid, k);
    const thinned_levels levels =
        values.values.empty()
            ? thinned_levels{}
            : contour_levels_at_most(values, statistics.mean, d.spacing, MAX_LEVELS_DRAWN);
    const section_atoms atoms = atoms_in_section(grid, k, d.images, d.names);
    std::vector<plot_peak> crosses;
    if (grid.positioned)
        for (const map_peak& p : f.peaks)
            if (section_of(p) == k)
                crosses.push_back({p.number,
                                   {grid.position(0, p.frac), grid.position(1, p.frac)},
                                   p.sign == peak_sign::minimum});

    section_plot plot;
    plot.id = section_id(k);
    plot.number = static_cast<int>(std::min<std::size_t>(k + 1, INT32_MAX));
    plot.axis = COORDINATE[grid.axis[2]];
    plot.coordinate = grid.coordinate(2, static_cast<double>(k));
    plot.across_axis = COORDINATE[grid.axis[0]];
    plot.down_axis = COORDINATE[grid.axis[1]];
    plot.across = static_cast<std::size_t>(grid.points[0]);
    plot.down = static_cast<std::size_t>(grid.points[1]);
    plot.steps = d.steps;
    plot.mean = statistics.mean;
    plot.sigma = statistics.rms;
    plot.step = f.options.level_step;
    plot.contours = levels.levels;
    plot.every_above = levels.every_above;
    plot.every_below = levels.every_below;
    plot.atoms = atoms.drawn;
    plot.peaks = crosses;
    add(text, "<div class=\"plot\">");
    append_section_svg(text, plot, d.options);
    if (atoms.total > atoms.drawn.size())
        text += "<p class=\"note\">" + int_text(static_cast<std::int64_t>(atoms.drawn.size())) +
                " of the " + int_text(static_cast<std::int64_t>(atoms.total)) +
                " atom images near this section are drawn.</p>";
    add(text, "</div>\n");
}

void write_html_report(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                       const cell_matrices& matrices, const html_report_options& options) {
    const report_parts parts = parts_of(map, crystal, matrices, options);
    const report_facts facts{map,         crystal,    options, parts.grid, parts.statistics,
                             parts.peaks, parts.drawn};

    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"peld " PELD_VERSION "\">\n<title>";
    const std::string file = escaped(options.map_file);
    text += "Map report: " + file + "</title>\n<style>";
    add(text, STYLE);
    text += "</style>\n</head>\n<body>\n<h1>Map report: " + file + "</h1>\n";
    text += "<p>Written by peld " PELD_VERSION ": <a href=\"#summary\">summary</a>, "
            "<a href=\"#peaks\">peaks</a>, <a href=\"#sections\">sections</a>.</p>\n";
    write_summary(text, facts);
    if (options.view_3d) append_view_3d(text, map, crystal, matrices, parts.statistics);
    write_peaks(text, facts);
    out.write(text);

    // The sections, each written as soon as it is drawn.
    text = "<section id=\"sections\">\n<h2>Sections</h2>\n<div class=\"plots\">\n";
    const section_drawing drawing = drawing_of(facts, matrices);
    for (const std::size_t k : parts.drawn) {
        append_section(text, facts, drawing, k);
        out.write(text);
        text.clear();
    }
    text += "</div>\n</section>\n</body>\n</html>\n";
    out.write(text);
}

} // namespace peld
