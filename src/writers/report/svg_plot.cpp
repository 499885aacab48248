#include "writers/report/svg_plot.hpp"

#include "text/number_text.hpp"
#include "text/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace peld {

namespace {

// Room around a section's drawing for the axis names, and the rows below it.
constexpr double MARGIN = 28;
constexpr double AXIS_NAME_GAP = 12;
constexpr double BELOW_DRAWING = 26;
constexpr double SCALE_BAR_ROW = 20;
constexpr double CAPTION_LINE = 15;
constexpr double MIN_WIDTH = 340;
constexpr double CROSS_HALF = 4;
constexpr double DOT_RADIUS = 2.5;
// The room a label takes in the font of the drawings (11 pixels sans-serif), generously: the
// widest letters and digits are under 0.7 em, capitals rise 8 pixels above the baseline.
constexpr double LABEL_CHARACTER = 7;
constexpr double LABEL_ASCENT = 8, LABEL_DESCENT = 3;
constexpr double LABEL_GAP = 4; // between a dot and its label

constexpr std::string_view FRAME_COLOUR = "#999999";
constexpr std::string_view ATOM_COLOUR = "#202020";
constexpr std::string_view MAXIMUM_COLOUR = "#108040";
constexpr std::string_view MINIMUM_COLOUR = "#9030a0";
constexpr std::string_view BAR_COLOUR = "#8aa8d8";
constexpr std::string_view SIGMA = "&#963;";

// A coordinate with a fixed number of decimals; -0.0 written as 0.0, since a value that rounds to
// nothing has no sign worth showing; one that is not finite as 0.
void append_fixed(std::string& out, double value, int decimals) {
    append_fixed_unsigned_zero(out, std::isfinite(value) ? value : 0.0, decimals);
}

// A value of the map for a reader, with the decimals of the peak table.
void append_value(std::string& out, double value) {
    append_fixed_unsigned_zero(out, value, VALUE_DECIMALS);
}

template <typename integer>
void append_int(std::string& out, integer value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

struct pixel {
    double x = 0, y = 0;
};

// Where a label goes: its baseline's anchor point, start- or end-anchored, and the box it covers.
struct label_place {
    pixel at;
    bool end = false; // text-anchor end: the text runs left from `at`
    double left = 0, right = 0, top = 0, bottom = 0;
};

label_place place_label(pixel at, bool end, std::size_t characters) {
    const double width = LABEL_CHARACTER * static_cast<double>(characters);
    label_place p{at, end, end ? at.x - width : at.x, end ? at.x : at.x + width, 0, 0};
    p.top = at.y - LABEL_ASCENT;
    p.bottom = at.y + LABEL_DESCENT;
    return p;
}

bool overlap(const label_place& a, const label_place& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The drawing's own box: the labels keep inside it.
struct box {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool holds(const label_place& p) const {
        return p.left >= left && p.right <= right && p.top >= top && p.bottom <= bottom;
    }
};

class writer {
  public:
    writer(std::string& out, int decimals)
        : out_(out), decimals_(std::clamp(decimals, 0, 6)),
          units_(std::pow(10.0, static_cast<double>(decimals_))) {}

    std::string& out() { return out_; }
    writer& text(std::string_view t) {
        out_.append(t);
        return *this;
    }
    writer& number(double v) {
        append_fixed(out_, v, decimals_);
        return *this;
    }
    writer& point(pixel p) {
        number(p.x);
        out_.push_back(',');
        return number(p.y);
    }
    // A position in whole units of the last decimal written: what point() writes, exactly.
    pixel rounded(pixel p) const {
        auto units = [&](double v) { return std::isfinite(v) ? std::nearbyint(v * units_) : 0.0; };
        return {units(p.x), units(p.y)};
    }
    // The step between two rounded positions.
    writer& step(pixel from, pixel to) {
        return point({(to.x - from.x) / units_, (to.y - from.y) / units_});
    }
    // name="value" with a leading blank.
    writer& attribute(std::string_view name, double v) {
        out_.push_back(' ');
        out_.append(name).append("=\"");
        number(v);
        out_.push_back('"');
        return *this;
    }
    writer& attribute(std::string_view name, std::string_view v) {
        out_.push_back(' ');
        out_.append(name).append("=\"");
        append_escaped(out_, v);
        out_.push_back('"');
        return *this;
    }
    // <text x= y=[ text-anchor=]>content</text>, the content escaped.
    writer& label(pixel at, std::string_view content, std::string_view anchor = {}) {
        text("<text").attribute("x", at.x).attribute("y", at.y);
        if (!anchor.empty()) attribute("text-anchor", anchor);
        out_.push_back('>');
        append_escaped(out_, content);
        return text("</text>");
    }

  private:
    std::string& out_;
    int decimals_;
    double units_; // 10^decimals_
};

// The root element, whole pixels for its size so that a page lays it out without rounding, with
// its title.
void open_svg(writer& w, std::string_view id, double width, double height, std::string_view title) {
    const long long wide = static_cast<long long>(std::ceil(width));
    const long long high = static_cast<long long>(std::ceil(height));
    std::string& out = w.out();
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\"");
    if (!id.empty()) w.attribute("id", id);
    out.append(" width=\"");
    append_int(out, wide);
    out.append("\" height=\"");
    append_int(out, high);
    out.append("\" viewBox=\"0 0 ");
    append_int(out, wide);
    out.push_back(' ');
    append_int(out, high);
    out.append("\" role=\"img\"><title>");
    append_escaped(out, title);
    // The text settings go on a group: HTML Tidy refuses them on the <svg> element itself.
    out.append("</title><g font-family=\"sans-serif\" font-size=\"11\">");
}

void close_svg(writer& w) {
    w.text("</g></svg>");
}

bool finite(const grid_point& p) {
    return std::isfinite(p.i) && std::isfinite(p.j);
}

// A length for the scale bar: 1, 2 or 5 times a power of ten, at most `target`, with its text.
std::pair<double, std::string> scale_bar_length(double target) {
    if (!(target > 0.0) || !std::isfinite(target)) return {1.0, "1"};
    const double power = std::floor(std::log10(target));
    const double unit = std::pow(10.0, power);
    const double m = target / unit;
    const double length = (m >= 5.0 ? 5.0 : m >= 2.0 ? 2.0 : 1.0) * unit;
    std::string text;
    if (power >= 0)
        append_fixed(text, length, 0);
    else
        append_fixed(text, length, static_cast<int>(-power));
    return {length, text};
}

// "3rd", "12th", "21st": the every-k-th of a thinned side.
std::string ordinal(int k) {
    std::string t;
    append_int(t, k);
    const int last = k % 10, tens = k % 100;
    t.append(tens >= 11 && tens <= 13 ? "th"
             : last == 1              ? "st"
             : last == 2              ? "nd"
             : last == 3              ? "rd"
                                      : "th");
    return t;
}

// "+1 to +5 solid" and "-1 to -3 dashed", from the multiples drawn, each followed by
// " (every 3rd)" where only every third multiple of its side is drawn.
std::string levels_text(std::span<const contour_level> contours, int every_above, int every_below) {
    int lowest_positive = 0, highest_positive = 0, lowest_negative = 0, highest_negative = 0;
    for (const contour_level& l : contours) {
        if (l.multiple > 0) {
            if (lowest_positive == 0 || l.multiple < lowest_positive) lowest_positive = l.multiple;
            highest_positive = std::max(highest_positive, l.multiple);
        } else if (l.multiple < 0) {
            if (highest_negative == 0 || l.multiple > highest_negative)
                highest_negative = l.multiple;
            lowest_negative = std::min(lowest_negative, l.multiple);
        }
    }
    auto range = [](int from, int to) {
        std::string t;
        if (from > 0) t.push_back('+');
        append_int(t, from);
        if (to != from) {
            t.append(" to ");
            if (to > 0) t.push_back('+');
            append_int(t, to);
        }
        return t;
    };
    std::string text;
    auto every = [](int k) { return k > 1 ? " (every " + ordinal(k) + ")" : std::string(); };
    if (lowest_positive != 0)
        text = range(lowest_positive, highest_positive) + " solid" + every(every_above);
    if (highest_negative != 0) {
        if (!text.empty()) text.append(", ");
        text.append(range(highest_negative, lowest_negative)).append(" dashed");
        text.append(every(every_below));
    }
    return text.empty() ? "no contour level crosses this section" : "levels " + text;
}

// Where the section's grid lies in the drawing: the steps in the plane (square ones when they do
// not span it), the plane's box around the grid's corners and its scale to pixels.
struct section_frame {
    plane_steps steps;
    bool true_geometry = false;
    double last_i = 0, last_j = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, extent = 1, scale = 1;
    double drawing_width = 0, drawing_height = 0;

    pixel at(double i, double j) const {
        const auto p = plane_position(steps, i, j);
        return pixel{MARGIN + (p[0] - xmin) * scale, MARGIN + (p[1] - ymin) * scale};
    }
    bool on_grid(const grid_point& p) const {
        return finite(p) && p.i >= -0.5 && p.i <= last_i + 0.5 && p.j >= -0.5 &&
               p.j <= last_j + 0.5;
    }
};

section_frame frame_of(const section_plot& plot, const svg_options& options) {
    section_frame f;
    plane_steps steps = plot.steps;
    const double across_length = std::hypot(steps.across[0], steps.across[1]);
    const double down_length = std::hypot(steps.down[0], steps.down[1]);
    const double area = steps.across[0] * steps.down[1] - steps.across[1] * steps.down[0];
    f.true_geometry = std::isfinite(area) && std::isfinite(across_length) &&
                      std::isfinite(down_length) &&
                      std::fabs(area) > 1e-9 * across_length * down_length;
    if (!f.true_geometry) steps = plane_steps{};
    f.steps = steps;

    f.last_i = plot.across > 1 ? static_cast<double>(plot.across - 1) : 0.0;
    f.last_j = plot.down > 1 ? static_cast<double>(plot.down - 1) : 0.0;
    const std::array<std::array<double, 2>, 4> corner = {
        plane_position(steps, 0, 0), plane_position(steps, f.last_i, 0),
        plane_position(steps, f.last_i, f.last_j), plane_position(steps, 0, f.last_j)};
    f.xmin = corner[0][0], f.xmax = f.xmin, f.ymin = corner[0][1], f.ymax = f.ymin;
    for (const auto& c : corner) {
        f.xmin = std::min(f.xmin, c[0]);
        f.xmax = std::max(f.xmax, c[0]);
        f.ymin = std::min(f.ymin, c[1]);
        f.ymax = std::max(f.ymax, c[1]);
    }
    f.extent = std::max(f.xmax - f.xmin, f.ymax - f.ymin);
    if (!(f.extent > 0.0)) f.extent = 1.0;
    const double size = options.size > 0.0 && std::isfinite(options.size) ? options.size : 480.0;
    f.scale = size / f.extent;
    f.drawing_width = (f.xmax - f.xmin) * f.scale, f.drawing_height = (f.ymax - f.ymin) * f.scale;
    return f;
}

void append_contours(writer& w, const section_plot& plot, const section_frame& f,
                     const svg_options& options) {
    std::string& out = w.out();
    // One path a level; every line a subpath, closed ones closed with Z rather than by repeating
    // the first point.
    w.text("<g fill=\"none\" stroke-width=\"1\" stroke-linejoin=\"round\">");
    for (const contour_level& level : plot.contours) {
        if (level.multiple == 0 || level.lines.empty()) continue;
        const bool above = level.multiple > 0;
        w.text("<path stroke=\"").text(above ? POSITIVE_CONTOUR_COLOUR : NEGATIVE_CONTOUR_COLOUR);
        w.text(above ? "\"" : "\" stroke-dasharray=\"4 3\"").text(" d=\"");
        bool first_line_of_level = true;
        pixel current{}; // rounded: where the last subpath left the pen
        for (const contour_line& line : level.lines) {
            const std::size_t count =
                line.closed && line.points.size() > 1 ? line.points.size() - 1 : line.points.size();
            if (count < 2) continue;
            if (options.relative) {
                // A closed subpath leaves the pen at its start: where "z" takes it back.
                pixel start{};
                for (std::size_t k = 0; k < count; ++k) {
                    const pixel p = w.rounded(f.at(line.points[k].i, line.points[k].j));
                    if (k == 0) {
                        w.text(first_line_of_level ? "m" : " m");
                        start = p;
                    } else {
                        w.text(" ");
                    }
                    w.step(current, p);
                    current = p;
                }
                if (line.closed) {
                    w.text("z");
                    current = start;
                }
                first_line_of_level = false;
                continue;
            }
            w.text(first_line_of_level ? "M" : " M");
            first_line_of_level = false;
            for (std::size_t k = 0; k < count; ++k) {
                if (k > 0) w.text(" ");
                w.point(f.at(line.points[k].i, line.points[k].j));
            }
            if (line.closed) w.text("Z");
        }
        w.text("\"><title>");
        if (above) w.text("+");
        append_int(out, level.multiple);
        w.text(SIGMA).text(" (");
        append_value(out, level.level);
        w.text(")</title></path>");
    }
    w.text("</g>");
}

void append_axis_names(writer& w, const section_plot& plot, const section_frame& f) {
    // Names of the across and down axes, beyond the far end of the first row and column.
    auto beyond = [&](const pixel& from, const std::array<double, 2>& direction) {
        const double length = std::hypot(direction[0], direction[1]);
        return pixel{from.x + AXIS_NAME_GAP * direction[0] / length,
                     from.y + AXIS_NAME_GAP * direction[1] / length + 4};
    };
    w.text("<g font-style=\"italic\" fill=\"").text(FRAME_COLOUR).text("\">");
    w.label(beyond(f.at(f.last_i, 0), f.steps.across), std::string_view(&plot.across_axis, 1),
            "middle");
    w.label(beyond(f.at(0, f.last_j), f.steps.down), std::string_view(&plot.down_axis, 1),
            "middle");
    w.text("</g>");
}

// The atoms' labels as placed, for the peaks' numbers to keep clear of.
std::vector<label_place> append_atoms(writer& w, const section_plot& plot, const section_frame& f,
                                      const box& inside) {
    std::vector<label_place> atom_labels;
    if (!plot.atoms.empty()) {
        w.text("<g fill=\"").text(ATOM_COLOUR).text("\">");
        for (const plot_atom& atom : plot.atoms) {
            if (!f.on_grid(atom.at)) continue;
            const pixel p = f.at(atom.at.i, atom.at.j);
            w.text("<circle").attribute("cx", p.x).attribute("cy", p.y);
            w.attribute("r", DOT_RADIUS).text("/>");
            const std::size_t characters = atom.label.size();
            const bool left =
                p.x + LABEL_GAP + LABEL_CHARACTER * static_cast<double>(characters) > inside.right;
            const bool below = p.y - LABEL_GAP - LABEL_ASCENT < inside.top;
            // A dot beyond the frame (an atom up to half a grid step outside the map) still has
            // its label inside: the label is moved in as far as it must.
            const double width = LABEL_CHARACTER * static_cast<double>(characters);
            double x = left ? p.x - LABEL_GAP : p.x + LABEL_GAP;
            x = left ? std::min(std::max(x, inside.left + width), inside.right)
                     : std::max(std::min(x, inside.right - width), inside.left);
            double y = below ? p.y + LABEL_GAP + LABEL_ASCENT : p.y - LABEL_GAP;
            y = std::max(std::min(y, inside.bottom), inside.top + LABEL_ASCENT);
            const label_place place = place_label({x, y}, left, characters);
            atom_labels.push_back(place);
            w.label(place.at, atom.label, left ? "end" : "");
        }
        w.text("</g>");
    }
    return atom_labels;
}

void append_peaks(writer& w, const section_plot& plot, const section_frame& f, const box& inside,
                  const std::vector<label_place>& atom_labels) {
    for (const plot_peak& peak : plot.peaks) {
        if (!f.on_grid(peak.at)) continue;
        const pixel p = f.at(peak.at.i, peak.at.j);
        const std::string_view colour = peak.minimum ? MINIMUM_COLOUR : MAXIMUM_COLOUR;
        w.text("<path fill=\"none\" stroke=\"").text(colour).text("\" stroke-width=\"1.5\" d=\"M");
        w.point({p.x - CROSS_HALF, p.y - CROSS_HALF}).text(" ");
        w.point({p.x + CROSS_HALF, p.y + CROSS_HALF}).text("M");
        w.point({p.x + CROSS_HALF, p.y - CROSS_HALF}).text(" ");
        w.point({p.x - CROSS_HALF, p.y + CROSS_HALF}).text("\"/>");
        std::string number;
        append_int(number, peak.number);
        // The corners round the cross, in the order tried; the first that covers no atom's label
        // and stays inside wins, else the first that covers none, else the first inside.
        const double right_x = p.x + CROSS_HALF + 1, left_x = p.x - CROSS_HALF - 1;
        const double below_y = p.y + CROSS_HALF + 8, above_y = p.y - CROSS_HALF - 2;
        const std::array<label_place, 4> corners = {
            place_label({right_x, below_y}, false, number.size()),
            place_label({left_x, below_y}, true, number.size()),
            place_label({right_x, above_y}, false, number.size()),
            place_label({left_x, above_y}, true, number.size())};
        std::size_t chosen = 0;
        int best = 4;
        for (std::size_t c = 0; c < corners.size(); ++c) {
            const bool covers =
                std::any_of(atom_labels.begin(), atom_labels.end(),
                            [&](const label_place& a) { return overlap(a, corners[c]); });
            const int cost = (covers ? 2 : 0) + (inside.holds(corners[c]) ? 0 : 1);
            if (cost < best) {
                best = cost;
                chosen = c;
            }
        }
        w.text("<g fill=\"").text(colour).text("\">");
        w.label(corners[chosen].at, number, corners[chosen].end ? "end" : "").text("</g>");
    }
}

void append_scale_bar(writer& w, const section_frame& f, double bar_y) {
    // The scale bar: a round length of about a quarter of the drawing's width.
    const double units_wide = (f.xmax - f.xmin) > 0.0 ? f.xmax - f.xmin : f.extent;
    const auto [bar_length, bar_text] = scale_bar_length(units_wide / 4);
    const double bar_end = MARGIN + bar_length * f.scale;
    w.text("<path fill=\"none\" stroke=\"").text(ATOM_COLOUR).text("\" d=\"M");
    w.point({MARGIN, bar_y - 4}).text(" ").point({MARGIN, bar_y}).text(" ");
    w.point({bar_end, bar_y}).text(" ").point({bar_end, bar_y - 4}).text("\"/>");
    w.text("<text").attribute("x", bar_end + 6).attribute("y", bar_y + 4).text(">");
    w.text(bar_text)
        .text(f.true_geometry   ? " &#197;"
              : bar_text == "1" ? " grid step"
                                : " grid steps")
        .text("</text>");
}

void append_caption(writer& w, const section_plot& plot, const std::string& first_line,
                    double caption_y) {
    std::string& out = w.out();
    // The caption: where the section lies, and the levels drawn.
    w.text("<text").attribute("x", MARGIN).attribute("y", caption_y).text(">");
    append_escaped(out, first_line);
    w.text("</text>");
    w.text("<text").attribute("x", MARGIN).attribute("y", caption_y + CAPTION_LINE).text(">");
    w.text("contours every ");
    out.append(shortest_text(plot.step));
    w.text(SIGMA).text(" (");
    append_value(out, plot.step * plot.sigma);
    w.text(") from the mean ");
    append_value(out, plot.mean);
    w.text("</text>");
    w.text("<text").attribute("x", MARGIN).attribute("y", caption_y + 2 * CAPTION_LINE).text(">");
    w.text(levels_text(plot.contours, plot.every_above, plot.every_below)).text("</text>");
}

// The chart's layout: the margins and the plot's box in pixels, the bins' width, and the counts'
// scale.
struct histogram_chart {
    explicit histogram_chart(const histogram_plot& of) : plot(of) {}

    const histogram_plot& plot;
    std::uint64_t highest = 0, total = 0;
    std::string count_text; // the largest count
    double left = 0, plot_width = 0, plot_height = 0, base = 0, width = 0, height = 0;
    bool bins = false;
    double bar = 0, top_value = 0;

    // The height of a count: its square root's share of the largest's.
    double height_of(std::uint64_t count) const {
        return highest == 0 ? 0.0
                            : plot_height * std::sqrt(static_cast<double>(count) /
                                                      static_cast<double>(highest));
    }
    double x_of(double value) const { return left + (value - plot.lowest) / plot.bin_width * bar; }
    bool within(double value) const {
        return bins && std::isfinite(value) && value >= plot.lowest && value <= top_value;
    }
};

constexpr double CHART_RIGHT = 16, CHART_TOP = 22, CHART_BOTTOM = 44;
// Left of the axis, the counts end TICK_GAP before it; the axis's name runs up the side with
// its baseline at AXIS_NAME_X, its letters rising to the left of it and their descenders to
// the right. The margin holds the largest count (the widest) at least NAME_GAP clear of the
// name: the least margin does for four digits.
constexpr double AXIS_NAME_X = 12, NAME_GAP = 1, TICK_GAP = 4, LEAST_LEFT = 48;

histogram_chart chart_of(const histogram_plot& plot, const svg_options& options) {
    histogram_chart c(plot);
    const double size = options.size > 0.0 && std::isfinite(options.size) ? options.size : 480.0;
    for (const std::uint64_t n : plot.counts) {
        c.highest = std::max(c.highest, n);
        c.total += n;
    }
    append_int(c.count_text, c.highest);
    const double count_width = LABEL_CHARACTER * static_cast<double>(c.count_text.size());
    c.left = std::max(LEAST_LEFT, AXIS_NAME_X + LABEL_DESCENT + NAME_GAP + count_width + TICK_GAP);
    c.plot_width = size, c.plot_height = std::round(size * 0.4);
    c.base = CHART_TOP + c.plot_height;
    c.width = c.left + c.plot_width + CHART_RIGHT, c.height = c.base + CHART_BOTTOM;
    c.bins = !plot.counts.empty() && plot.bin_width > 0.0 && std::isfinite(plot.bin_width) &&
             std::isfinite(plot.lowest);
    c.bar = c.bins ? c.plot_width / static_cast<double>(plot.counts.size()) : 0.0;
    c.top_value =
        c.bins ? plot.lowest + plot.bin_width * static_cast<double>(plot.counts.size()) : 0.0;
    return c;
}

void append_bars(writer& w, const histogram_chart& c) {
    const histogram_plot& plot = c.plot;
    // The bars, one subpath each, from the base line up.
    if (c.bins && c.highest > 0) {
        w.text("<path fill=\"").text(BAR_COLOUR).text("\" d=\"");
        bool first = true;
        for (std::size_t k = 0; k < plot.counts.size(); ++k) {
            if (plot.counts[k] == 0) continue;
            const double x0 = c.left + c.bar * static_cast<double>(k), x1 = x0 + c.bar;
            const double y = c.base - c.height_of(plot.counts[k]);
            w.text(first ? "M" : " M");
            first = false;
            w.point({x0, c.base}).text(" ").point({x0, y}).text(" ");
            w.point({x1, y}).text(" ").point({x1, c.base}).text("Z");
        }
        w.text("\"/>");
    }
}

void append_chart_axes(writer& w, const histogram_chart& c) {
    const histogram_plot& plot = c.plot;
    constexpr double top = CHART_TOP;
    // The axes, the largest count and the values at both ends.
    w.text("<path fill=\"none\" stroke=\"").text(ATOM_COLOUR).text("\" d=\"M");
    w.point({c.left, top}).text(" ").point({c.left, c.base}).text(" ");
    w.point({c.left + c.plot_width, c.base}).text("\"/>");
    w.label({c.left - TICK_GAP, top + 4}, c.count_text, "end");
    w.label({c.left - TICK_GAP, c.base}, "0", "end");
    // A quarter of the largest count, half-way up: what the square-root scale does to the counts.
    const std::uint64_t quarter = (c.highest + 2) / 4;
    if (quarter > 0 && quarter < c.highest) {
        const double y = c.base - c.height_of(quarter);
        w.text("<path fill=\"none\" stroke=\"").text(ATOM_COLOUR).text("\" d=\"M");
        w.point({c.left - 3, y}).text(" ").point({c.left, y}).text("\"/>");
        std::string quarter_text;
        append_int(quarter_text, quarter);
        w.label({c.left - TICK_GAP, y + 4}, quarter_text, "end");
    }
    // The axis's name, up its side.
    const pixel middle{AXIS_NAME_X, top + c.plot_height / 2};
    w.text("<text").attribute("x", middle.x).attribute("y", middle.y);
    w.text(" text-anchor=\"middle\" transform=\"rotate(-90 ").point(middle).text(")\">");
    w.text("count (square-root scale)</text>");
    if (c.bins) {
        std::string low, high;
        append_value(low, plot.lowest);
        append_value(high, c.top_value);
        // Under the ends of the axis, running inwards: a value of many digits stays on the chart.
        w.label({c.left, c.base + 14}, low, "start");
        w.label({c.left + c.plot_width, c.base + 14}, high, "end");
    }
}

void append_mean_marks(writer& w, const histogram_chart& c) {
    const histogram_plot& plot = c.plot;
    constexpr double top = CHART_TOP;
    // The mean and the mean +- sigma, where they fall within the bins.
    if (c.within(plot.mean)) {
        const double x = c.x_of(plot.mean);
        w.text("<path stroke=\"").text(ATOM_COLOUR).text("\" d=\"M");
        w.point({x, top - 4}).text(" ").point({x, c.base}).text("\"/>");
        w.label({x, top - 8}, "mean", "middle");
    }
    const bool sigma_known = plot.sigma > 0.0 && std::isfinite(plot.sigma);
    for (const int side : {-1, 1}) {
        const double value = plot.mean + side * plot.sigma;
        if (!sigma_known || !c.within(value)) continue;
        const double x = c.x_of(value);
        w.text("<path stroke=\"").text(ATOM_COLOUR).text("\" stroke-dasharray=\"4 3\" d=\"M");
        w.point({x, top}).text(" ").point({x, c.base}).text("\"/>");
        w.text("<text").attribute("x", x + side * 3).attribute("y", top + 10);
        w.attribute("text-anchor", side < 0 ? "end" : "start").text(">");
        w.text(side < 0 ? "-" : "+").text(SIGMA).text("</text>");
    }
}

void append_chart_words(writer& w, const histogram_chart& c) {
    const histogram_plot& plot = c.plot;
    std::string& out = w.out();
    // What the chart shows, in words.
    w.text("<text").attribute("x", c.left).attribute("y", c.base + 32).text(">");
    append_int(out, c.total);
    w.text(" values in ");
    append_int(out, plot.counts.size());
    w.text(" bins; mean ");
    append_value(out, plot.mean);
    w.text(", ").text(SIGMA).text(" ");
    append_value(out, plot.sigma);
    w.text("</text>");
}

} // namespace

void append_escaped(std::string& out, std::string_view text) {
    const bool utf8 = is_utf8(text);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        // A letter of a UTF-8 text is kept as it is, the page being UTF-8.
        if (utf8 && byte >= 0x80) {
            const utf8_sequence letter = *utf8_sequence_at(text.substr(at));
            if (is_c1_or_noncharacter(letter.code_point))
                out.append("&#xFFFD;");
            else
                out.append(text.substr(at, letter.length));
            at += letter.length - 1;
            continue;
        }
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            if (c == '\t' || c == '\n' || c == '\r' || (byte >= 0x20 && byte < 0x7f)) {
                out.push_back(c);
            } else if (byte >= 0xa0) {
                out.append("&#");
                append_int(out, byte);
                out.push_back(';');
            } else {
                out.append("&#xFFFD;"); // a control character, C0, DEL or C1
            }
        }
    }
}

void append_section_svg(std::string& out, const section_plot& plot, const svg_options& options) {
    writer w(out, options.decimals);
    const section_frame f = frame_of(plot, options);

    const double width = std::max(2 * MARGIN + f.drawing_width, MIN_WIDTH);
    const double bar_y = MARGIN + f.drawing_height + BELOW_DRAWING + SCALE_BAR_ROW / 2;
    const double caption_y = MARGIN + f.drawing_height + BELOW_DRAWING + SCALE_BAR_ROW + 12;
    const double height = caption_y + 2 * CAPTION_LINE + 6;

    std::string first_line = "Section ";
    append_int(first_line, plot.number);
    // A grid without divisions along the sections gives them no coordinate.
    if (std::isfinite(plot.coordinate)) {
        first_line.append(" at ").append(1, plot.axis).append(" = ");
        append_fixed(first_line, plot.coordinate, 4);
    }

    open_svg(w, plot.id, width, height, first_line);

    // The outline of the section's grid.
    w.text("<path fill=\"none\" stroke=\"").text(FRAME_COLOUR).text("\" d=\"M");
    w.point(f.at(0, 0)).text(" ").point(f.at(f.last_i, 0)).text(" ");
    w.point(f.at(f.last_i, f.last_j)).text(" ").point(f.at(0, f.last_j)).text("Z\"/>");

    append_contours(w, plot, f, options);
    append_axis_names(w, plot, f);
    // Atoms as labelled dots, peaks as numbered crosses; the labels kept inside the drawing.
    const box inside{MARGIN, MARGIN + f.drawing_width, MARGIN, MARGIN + f.drawing_height};
    const std::vector<label_place> atom_labels = append_atoms(w, plot, f, inside);
    append_peaks(w, plot, f, inside, atom_labels);
    append_scale_bar(w, f, bar_y);
    append_caption(w, plot, first_line, caption_y);
    close_svg(w);
}

void append_histogram_svg(std::string& out, const histogram_plot& plot,
                          const svg_options& options) {
    writer w(out, options.decimals);
    const histogram_chart c = chart_of(plot, options);
    open_svg(w, {}, c.width, c.height, "Histogram of the map's values");
    append_bars(w, c);
    append_chart_axes(w, c);
    append_mean_marks(w, c);
    append_chart_words(w, c);
    close_svg(w);
}

} // namespace peld
