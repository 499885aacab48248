#pragma once
// The map report (`expnam`.html): one HTML5 page to look at a map with, in any browser and without
// anything from outside the page (inline CSS and SVG, no link but to its own parts; the one
// script is the 3D view's, writers/report/view_3d.hpp, after the summary).
//
// At the top the summary: the map file, its type, title and phase, the cell, the space group, the
// grid, the fractional region the map covers, the statistics of its distinct points and a
// histogram of their values. Then the peak table of find_peaks, a row a peak, each row linking to
// the plot of the section nearest the peak. Then the sections, in the order of the file, each
// drawn in the true geometry of its plane with contours at mean +- k * step * sigma (k = 1, 2,
// ...; the mean itself is no level; at most MAX_LEVELS_DRAWN on either side of it, every k-th where
// there would be more, as the caption says), the atoms of the phase (every image under the space
// group's operations and the lattice) that lie within half a section spacing of the plane as
// labelled dots, and the peaks of the table in it as numbered crosses. A map of more than
// MAX_REPORT_SECTIONS sections has only that many drawn: see sections_to_draw.
#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace peld {

inline constexpr std::size_t MAX_REPORT_SECTIONS = 64;
// The most contour levels drawn above the mean in one section, and the most below it: a heavy atom
// at a small step would otherwise be a solid ring of lines.
inline constexpr int MAX_LEVELS_DRAWN = 12;
// At most this many atom images are drawn on one section; a note under the plot says how many
// more there are. Only a map whose grid covers many cells comes near it.
inline constexpr std::size_t MAX_ATOMS_PER_SECTION = 2000;

struct html_report_options {
    peak_options search;
    std::string map_file; // the name the map was read under
    double level_step = DEFAULT_LEVEL_STEP;
    std::optional<std::string> phase_name; // the phase named, when not the map header's
    bool view_3d = true; // the section "3D view" after the summary (writers/report/view_3d.hpp)
};

// Which of `count` sections a report draws (indices in the file's order, ascending): all of them
// when there are at most `limit`. Otherwise the `limit` nearest the sections in `seeds` (the
// sections of the peaks, highest first): every section ranks by its distance to the nearest seed,
// then by that seed's place in the list, then by its own index; seeds outside the map are ignored,
// and without any seed the first `limit` are drawn.
std::vector<std::size_t> sections_to_draw(std::size_t count, std::span<const std::size_t> seeds,
                                          std::size_t limit = MAX_REPORT_SECTIONS);

// The id of the plot of section `index` (from 0 in the file's order): "section-1", "section-2" ...
std::string section_id(std::size_t index);

// The report's first part alone: its <section id="summary"> (the summary table and the
// histogram), the same bytes as in the whole report.
void write_html_report_summary(output_stream& out, const fourier_map& map,
                               const crystal_model& crystal, const cell_matrices& matrices,
                               const html_report_options& options);

void write_html_report(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                       const cell_matrices& matrices, const html_report_options& options);

} // namespace peld
