#pragma once
// Drawings of a map as inline SVG elements, for an HTML page that shows them without anything
// from outside it: no script, no stylesheet, no font or image to fetch. Every drawing is appended
// to a string as one <svg> element; coordinates are in CSS pixels with a fixed number of decimals,
// and the only characters written are ASCII (a label's bytes outside ASCII are read as Latin-1 and
// written as character references).
#include "geometry/contours.hpp"
#include "geometry/section_plane.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace peld {

// The stroke colours of the contour lines: above the mean solid, below it dashed.
inline constexpr std::string_view POSITIVE_CONTOUR_COLOUR = "#1f5fbf";
inline constexpr std::string_view NEGATIVE_CONTOUR_COLOUR = "#c8402a";

struct svg_options {
    double size = 480; // the longer side of the drawing area, in pixels
    int decimals = 1;  // of every coordinate written, 0 to 6
    // Contour lines as relative steps ("m" and "dx,dy" pairs), each the difference of two
    // positions rounded to `decimals`, so that no error adds up along a line: a contour of a
    // noisy map takes little more than half the bytes of its absolute coordinates.
    bool relative = false;
};

struct plot_atom {
    std::string label;
    grid_point at; // in section grid coordinates
};

struct plot_peak {
    int number = 0;
    grid_point at; // in section grid coordinates
    bool minimum = false;
};

// One section of a map: its grid of across x down points with spacings `steps`, and what to draw
// on it. Atoms and peaks outside the section's grid (by more than half a step) are not drawn.
struct section_plot {
    std::string id;        // the id attribute of the <svg>, for links from the page ("" for none)
    int number = 0;        // the section's number in the caption
    char axis = 'z';       // the fractional coordinate the sections follow, 'x', 'y' or 'z'
    double coordinate = 0; // its value at this section; not finite: none (the caption omits it)
    char across_axis = 'x', down_axis = 'y';
    std::size_t across = 0, down = 0;
    // Steps whose parallelogram has no area or that are not finite (no cell known) are drawn as
    // square steps, and the scale bar counts grid steps instead of Angstrom.
    plane_steps steps;
    double mean = 0, sigma = 0, step = 1; // the levels are mean + k * step * sigma
    std::span<const contour_level> contours;
    // Every how many levels of `step` those above and below the mean are drawn (thinned for a
    // section of many levels), for the caption.
    int every_above = 1, every_below = 1;
    std::span<const plot_atom> atoms;
    std::span<const plot_peak> peaks;
};

// The drawing of a section: the outline of its grid, the contours (one <path> a level, each line a
// subpath, a closed line closed with Z, or z when relative), atoms as labelled dots, peaks as
// numbered crosses, the names of the across and down axes, a scale bar and a caption with the
// section's number, its coordinate and the levels. An atom's label stands above and to the right
// of its dot, but left of it where it would reach past the right edge of the section's drawing
// and below it where it would reach past the top; a peak's number stands below and to the right
// of its cross, or at the first of the other three corners that keeps it off every atom's label
// and inside the drawing.
void append_section_svg(std::string& out, const section_plot& plot,
                        const svg_options& options = {});

// A bar chart of how many values fall into each of a row of equal bins, with the mean (solid line)
// and the mean +- sigma (dashed) marked where they fall inside the bins. The bars' heights go with
// the square root of their counts (the axis says so), so that one bin holding half the values
// leaves the others visible.
struct histogram_plot {
    std::span<const std::uint64_t> counts;
    double lowest = 0;    // the lower edge of the first bin
    double bin_width = 1; // a width that is not positive and finite draws no bars
    double mean = 0, sigma = 0;
};

void append_histogram_svg(std::string& out, const histogram_plot& plot,
                          const svg_options& options = {});

// Text for HTML or SVG content or a quoted attribute value: & < > " ' as references; control
// characters, which no HTML page may hold, as U+FFFD. A text that is UTF-8 keeps its letters as
// they are (the page is UTF-8); in any other text, bytes outside ASCII are Latin-1 characters.
void append_escaped(std::string& out, std::string_view text);

} // namespace peld
