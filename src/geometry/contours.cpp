#include "geometry/contours.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace peld {

namespace {

// The grid edges of a section, numbered: first the edges along i, (i, j)-(i + 1, j), row after
// row; then the edges along j, (i, j)-(i, j + 1). Every crossing point is computed from its edge
// alone, so the two cells that share an edge agree on it to the last bit.
struct edge_numbering {
    std::size_t across, down;
    std::size_t along_i_count() const { return (across - 1) * down; }
    std::size_t count() const { return along_i_count() + across * (down - 1); }
    std::size_t along_i(std::size_t i, std::size_t j) const { return j * (across - 1) + i; }
    std::size_t along_j(std::size_t i, std::size_t j) const {
        return along_i_count() + j * across + i;
    }
};

bool inside(float value, double level) {
    return static_cast<double>(value) > level;
}

// Where the level crosses the edge from value `from` to value `to`, as a fraction of the edge.
// Only called for an edge with one end inside and the other not, so the fraction lies in [0, 1]
// unless a value is not a number or infinite; such a crossing is put at the middle of the edge.
double crossing_fraction(float from, float to, double level) {
    const double t = (level - from) / (static_cast<double>(to) - from);
    return t >= 0.0 && t <= 1.0 ? t : 0.5;
}

grid_point crossing_point(const section_values& s, const edge_numbering& edges, std::size_t edge,
                          double level) {
    const float* v = s.values.data();
    if (edge < edges.along_i_count()) {
        const std::size_t i = edge % (s.across - 1), j = edge / (s.across - 1);
        const std::size_t at = i + j * s.across;
        return {static_cast<double>(i) + crossing_fraction(v[at], v[at + 1], level),
                static_cast<double>(j)};
    }
    const std::size_t rest = edge - edges.along_i_count();
    const std::size_t i = rest % s.across, j = rest / s.across;
    const std::size_t at = i + j * s.across;
    return {static_cast<double>(i),
            static_cast<double>(j) + crossing_fraction(v[at], v[at + s.across], level)};
}

bool same_point(const grid_point& p, const grid_point& q) {
    return p.i == q.i && p.j == q.j;
}

// Drops repeated points, which a level equal to a grid value makes (several edges crossed at the
// same grid point), and reports whether enough points are left to draw a line.
bool without_repeats(contour_line& line) {
    auto& p = line.points;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (kept == 0 || !same_point(p[k], p[kept - 1])) p[kept++] = p[k];
    p.resize(kept);
    return line.closed ? p.size() >= 4 : p.size() >= 2;
}

// Whether every point strictly between a and b lies within `tolerance` of the segment a-b.
bool within_segment(const std::vector<grid_point>& p, std::size_t a, std::size_t b,
                    double tolerance) {
    const double di = p[b].i - p[a].i, dj = p[b].j - p[a].j;
    const double length = std::sqrt(di * di + dj * dj);
    if (!(length > 0.0)) return false;
    for (std::size_t m = a + 1; m < b; ++m) {
        const double mi = p[m].i - p[a].i, mj = p[m].j - p[a].j;
        const double off = std::fabs(mi * dj - mj * di) / length;
        const double along = (mi * di + mj * dj) / length;
        if (!(off <= tolerance && along >= -tolerance && along <= length + tolerance)) return false;
    }
    return true;
}

} // namespace

void drop_collinear_points(contour_line& line, double tolerance) {
    std::vector<grid_point>& p = line.points;
    if (!(tolerance >= 0.0) || p.size() < 3) return;

    // From each point kept, the segment runs on for as long as it passes close to every point it
    // would replace; the first point and the last stay.
    std::vector<grid_point> kept{p.front()};
    std::size_t anchor = 0;
    for (std::size_t k = 2; k < p.size(); ++k)
        if (!within_segment(p, anchor, k, tolerance)) {
            kept.push_back(p[k - 1]);
            anchor = k - 1;
        }
    kept.push_back(p.back());

    // A closed line starts at an arbitrary point, which may sit in the middle of a straight run.
    if (line.closed && kept.size() > 4) {
        const std::vector<grid_point> around{kept[kept.size() - 2], kept[0], kept[1]};
        if (within_segment(around, 0, 2, tolerance)) {
            kept.pop_back();
            kept.erase(kept.begin());
            kept.push_back(kept.front());
        }
    }
    p = std::move(kept);
}

namespace {

// The grid's edges numbered in `edge_index`: 32 bits when the edges are fewer than 2^32 - 1, as
// in any map section, so that the successor of every edge and its two marks take 5 bytes an edge
// (10 a grid point) rather than 10. Each line runs with the inside on its left, so every crossed
// edge is left by one segment (in one of its two cells) and entered by one (in the other); an
// edge on the border of the grid has only one cell, and lines start or end there.
template <typename edge_index>
struct edge_links {
    static constexpr edge_index NO_EDGE = std::numeric_limits<edge_index>::max();
    std::vector<edge_index> next;    // the edge that the segment leaving an edge enters
    std::vector<std::uint8_t> marks; // ENTERED, WALKED
};

constexpr std::uint8_t ENTERED = 1, WALKED = 2;

// The segments of every grid cell that the level crosses, linked edge to edge.
template <typename edge_index>
edge_links<edge_index> segments_of(const section_values& s, const edge_numbering& edges,
                                   double level) {
    edge_links<edge_index> links;
    links.next.assign(edges.count(), edge_links<edge_index>::NO_EDGE);
    links.marks.assign(edges.count(), 0);
    const float* v = s.values.data();
    for (std::size_t j = 0; j + 1 < s.down; ++j) {
        for (std::size_t i = 0; i + 1 < s.across; ++i) {
            // The corners and edges counter-clockwise: (i, j), (i + 1, j), (i + 1, j + 1),
            // (i, j + 1); edge k joins corner k to corner k + 1.
            const std::size_t at = i + j * s.across;
            const float corner[4] = {v[at], v[at + 1], v[at + 1 + s.across], v[at + s.across]};
            const bool in[4] = {inside(corner[0], level), inside(corner[1], level),
                                inside(corner[2], level), inside(corner[3], level)};
            if (in[0] == in[1] && in[1] == in[2] && in[2] == in[3]) continue;
            const std::size_t edge[4] = {edges.along_i(i, j), edges.along_j(i + 1, j),
                                         edges.along_i(i, j + 1), edges.along_j(i, j)};

            // Walking round the cell, a crossing from an inside corner to an outside one is
            // where a segment starts, and it ends at a crossing back inside.
            std::size_t crossed[4];
            std::size_t n = 0;
            for (std::size_t k = 0; k < 4; ++k)
                if (in[k] != in[(k + 1) & 3]) crossed[n++] = k;
            auto link = [&](std::size_t from, std::size_t to) {
                links.next[edge[from]] = static_cast<edge_index>(edge[to]);
                links.marks[edge[to]] |= ENTERED;
            };
            if (n == 2) {
                if (in[crossed[0]])
                    link(crossed[0], crossed[1]);
                else
                    link(crossed[1], crossed[0]);
                continue;
            }
            // A saddle: all four edges crossed, inside and outside corners alternating. With the
            // middle of the cell inside, each segment cuts off the outside corner that follows
            // its start (the inside corners stay joined); otherwise the inside corner before it.
            const double middle = (static_cast<double>(corner[0]) + corner[1] + corner[2] +
                                   static_cast<double>(corner[3])) /
                                  4.0;
            const bool joined = middle > level;
            for (std::size_t k = 0; k < 4; ++k)
                if (in[k]) link(k, joined ? (k + 1) & 3 : (k + 3) & 3);
        }
    }
    return links;
}

// The lines of contour_lines from the linked segments: first those that start at the border,
// then the closed ones.
template <typename edge_index>
std::vector<contour_line> lines_with(const section_values& s, double level, double tolerance) {
    std::vector<contour_line> lines;
    const edge_numbering edges{s.across, s.down};
    edge_links<edge_index> links = segments_of<edge_index>(s, edges, level);
    constexpr edge_index NO_EDGE = edge_links<edge_index>::NO_EDGE;
    auto walk = [&](std::size_t start, bool closed) {
        contour_line line;
        line.closed = closed;
        std::size_t e = start;
        // Each edge has one successor and one predecessor at most, so a walk ends at the border or
        // back at its start; the bound only guards that.
        for (std::size_t steps = 0; steps <= links.next.size(); ++steps) {
            line.points.push_back(crossing_point(s, edges, e, level));
            links.marks[e] |= WALKED;
            if (links.next[e] == NO_EDGE) break;
            e = links.next[e];
            if (e == start) break;
        }
        if (closed) line.points.push_back(line.points.front());
        if (without_repeats(line)) {
            drop_collinear_points(line, tolerance);
            lines.push_back(std::move(line));
        }
    };
    for (std::size_t e = 0; e < links.next.size(); ++e)
        if (links.next[e] != NO_EDGE && (links.marks[e] & ENTERED) == 0) walk(e, false);
    for (std::size_t e = 0; e < links.next.size(); ++e)
        if (links.next[e] != NO_EDGE && (links.marks[e] & WALKED) == 0) walk(e, true);
    return lines;
}

} // namespace

std::vector<contour_line> contour_lines(const section_values& s, double level, double tolerance) {
    if (s.down != 0 && s.across > s.values.size() / s.down)
        throw std::invalid_argument("contour_lines: fewer values than the section has points");
    if (s.across < 2 || s.down < 2) return {};
    const std::size_t edge_count = edge_numbering{s.across, s.down}.count();
    if (edge_count < std::numeric_limits<std::uint32_t>::max())
        return lines_with<std::uint32_t>(s, level, tolerance);
    return lines_with<std::size_t>(s, level, tolerance);
}

namespace {

// The multiples k with lowest <= mean + k * spacing < highest in the section, at most `limit` on
// either side, as [first, last]; none (first > last) for a bad spacing or a flat section. They
// are limited before they are turned into integers so that no quotient can overflow one.
std::pair<int, int> multiples_in(const section_values& s, double mean, double spacing, int limit) {
    if (!(spacing > 0.0) || !std::isfinite(spacing) || !std::isfinite(mean) || limit <= 0)
        return {1, 0};
    if (s.down != 0 && s.across > s.values.size() / s.down)
        throw std::invalid_argument("contour_levels: fewer values than the section has points");

    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (std::size_t k = 0; k < s.across * s.down; ++k)
        if (std::isfinite(s.values[k])) {
            lowest = std::min(lowest, static_cast<double>(s.values[k]));
            highest = std::max(highest, static_cast<double>(s.values[k]));
        }
    if (!(lowest < highest)) return {1, 0};
    const double bound = static_cast<double>(limit);
    const double first = std::clamp(std::ceil((lowest - mean) / spacing), -bound, bound + 1);
    const double last = std::clamp(std::ceil((highest - mean) / spacing) - 1, -bound - 1, bound);
    return {static_cast<int>(first), static_cast<int>(last)};
}

// The multiples of k in [from, to], 1 <= from.
long long multiples_of(int k, int from, int to) {
    return to < from ? 0 : to / k - (from - 1) / k;
}

// The smallest k that leaves at most `most` multiples of k in [from, to], 1 <= from.
int every_for(int from, int to, int most) {
    if (to < from || most <= 0) return 1;
    const long long count = static_cast<long long>(to) - from + 1;
    // With k multiples apart, [from, to] holds more than count / k - 1 of them: no k below
    // count / (most + 1) will do.
    int k = static_cast<int>(std::max<long long>(1, count / (most + 1)));
    while (multiples_of(k, from, to) > most) ++k;
    return k;
}

} // namespace

std::vector<contour_level> contour_levels(const section_values& s, double mean, double spacing,
                                          int limit, double tolerance) {
    std::vector<contour_level> levels;
    const auto [first, last] = multiples_in(s, mean, spacing, limit);
    for (int k = first; k <= last; ++k) {
        if (k == 0) continue;
        contour_level level{k, mean + k * spacing, {}};
        level.lines = contour_lines(s, level.level, tolerance);
        if (!level.lines.empty()) levels.push_back(std::move(level));
    }
    return levels;
}

thinned_levels contour_levels_at_most(const section_values& s, double mean, double spacing,
                                      int most, int limit, double tolerance) {
    thinned_levels result;
    const auto [first, last] = multiples_in(s, mean, spacing, limit);
    if (first > last) return result;
    // Below the mean the multiples are counted by their size: -1, -2, ... as 1, 2, ...
    result.every_below = every_for(std::max(1, -std::min(last, -1)), -first, most);
    result.every_above = every_for(std::max(first, 1), last, most);
    for (int k = first; k <= last; ++k) {
        if (k == 0 || k % (k < 0 ? result.every_below : result.every_above) != 0) continue;
        contour_level level{k, mean + k * spacing, {}};
        level.lines = contour_lines(s, level.level, tolerance);
        if (!level.lines.empty()) result.levels.push_back(std::move(level));
    }
    return result;
}

} // namespace peld
