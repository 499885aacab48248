#include "geometry/peak_search.hpp"

#include "model/formats.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace peld {

namespace {

using index3 = std::array<std::int64_t, 3>;
using vector3 = std::array<double, 3>;

// The grid points as the search walks them, and the grid's place in the cell. Every count is
// checked once here, so the loops below index without checks.
struct grid_view {
    index3 points{};                   // nxyzt by grid direction
    index3 divisions{};                // nxyzi by grid direction
    index3 origin{};                   // nxyzo by grid direction
    std::array<std::size_t, 3> axis{}; // the cell axis that grid direction d follows
    std::vector<const float*> sections;
    bool usable = false;     // the counts and the sections agree, and there is a point
    bool positioned = false; // every direction has divisions, so points have positions

    float at(std::int64_t i, std::int64_t j, std::int64_t k) const {
        return sections[static_cast<std::size_t>(k)][static_cast<std::size_t>(i + j * points[0])];
    }
};

grid_view view_of(const fourier_map& map) {
    const map_header& h = map.header;
    grid_view g;
    g.axis = h.axes.of_direction;
    for (std::size_t d = 0; d < 3; ++d) {
        g.points[d] = h.nxyzt[d];
        g.divisions[d] = h.nxyzi[d];
        g.origin[d] = h.nxyzo[d];
    }
    if (g.points[0] < 1 || g.points[1] < 1 || g.points[2] < 1) return g;
    // The reader gives a map whose sections match its header; a map built in memory may not.
    const auto per_section = static_cast<std::size_t>(g.points[0] * g.points[1]);
    if (map.sections.size() < static_cast<std::size_t>(g.points[2])) return g;
    for (std::int64_t k = 0; k < g.points[2]; ++k) {
        const std::vector<float>& values = map.sections[static_cast<std::size_t>(k)].values;
        if (values.size() < per_section) return g;
        g.sections.push_back(values.data());
    }
    g.usable = true;
    g.positioned = g.divisions[0] > 0 && g.divisions[1] > 0 && g.divisions[2] > 0;
    return g;
}

std::int64_t floor_mod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

vector3 apply_op(const symmetry_op& op, const vector3& x) {
    vector3 y{};
    for (std::size_t a = 0; a < 3; ++a)
        y[a] = op.rot[a][0] * x[0] + op.rot[a][1] * x[1] + op.rot[a][2] * x[2] +
               static_cast<double>(op.tran[a]) / SYMMETRY_DENOMINATOR;
    return y;
}

// Distances in the crystal: the shortest Cartesian length of a fractional difference over every
// lattice translation. Rounding each component to the nearest whole cell can miss the shortest
// in an oblique cell, so the 27 translations around it are all tried.
class crystal_metric {
  public:
    explicit crystal_metric(const cell_matrices& matrices) : m_(matrices.to_cartesian) {
        std::size_t n = 0;
        for (int s0 = -1; s0 <= 1; ++s0)
            for (int s1 = -1; s1 <= 1; ++s1)
                for (int s2 = -1; s2 <= 1; ++s2)
                    shifts_[n++] = cartesian({1.0 * s0, 1.0 * s1, 1.0 * s2});
    }

    vector3 cartesian(const vector3& f) const {
        return {m_[0] * f[0] + m_[1] * f[1] + m_[2] * f[2],
                m_[3] * f[0] + m_[4] * f[1] + m_[5] * f[2],
                m_[6] * f[0] + m_[7] * f[1] + m_[8] * f[2]};
    }

    double distance(const vector3& from, const vector3& to) const {
        vector3 d{};
        for (std::size_t a = 0; a < 3; ++a) {
            d[a] = to[a] - from[a];
            d[a] -= std::nearbyint(d[a]);
        }
        const vector3 v = cartesian(d);
        double best = std::numeric_limits<double>::infinity();
        for (const vector3& s : shifts_) {
            const double x = v[0] + s[0], y = v[1] + s[1], z = v[2] + s[2];
            best = std::min(best, x * x + y * y + z * z);
        }
        return std::sqrt(best);
    }

  private:
    matrix3 m_;
    std::array<vector3, 27> shifts_{};
};

// The 27 values around a grid point, (di, dj, dk) each -1, 0 or 1 at 13 + di + 3 dj + 9 dk.
using neighbourhood = std::array<float, 27>;
constexpr std::size_t CENTRE = 13;
constexpr std::array<std::size_t, 3> STRIDE = {1, 3, 9};

// Values of grid points outside the map, found through the images of the point under the
// operations and lattice translations.
class image_finder {
  public:
    image_finder(const grid_view& grid, const std::vector<symmetry_op>& ops) : grid_(grid) {
        for (const symmetry_op& op : ops) ops_.push_back(op);
        if (ops_.empty()) ops_.push_back(IDENTITY_OP);
        for (std::size_t d = 0; d < 3; ++d) direction_of_axis_[grid.axis[d]] = d;
    }

    // The value at grid point `index` (grid directions, any integers), when it or an image of it
    // lies in the map.
    std::optional<float> value(const index3& index) const {
        if (inside(index)) return grid_.at(index[0], index[1], index[2]);
        if (!grid_.positioned) return std::nullopt;
        // The point in grid units along the cell axes: x_a = g_a / n_a.
        vector3 g{}, n{};
        for (std::size_t d = 0; d < 3; ++d) {
            g[grid_.axis[d]] = static_cast<double>(grid_.origin[d] + index[d]);
            n[grid_.axis[d]] = static_cast<double>(grid_.divisions[d]);
        }
        for (const symmetry_op& op : ops_) {
            index3 image{}; // by grid direction
            bool on_grid = true;
            for (std::size_t a = 0; a < 3 && on_grid; ++a) {
                // n_a (rot x + tran / 24)_a, each term's integer part exact in double.
                double y = static_cast<double>(op.tran[a]) * n[a] / SYMMETRY_DENOMINATOR;
                for (std::size_t b = 0; b < 3; ++b)
                    if (op.rot[a][b] != 0) y += op.rot[a][b] * (g[b] * n[a]) / n[b];
                const double whole = std::nearbyint(y);
                on_grid = std::fabs(y - whole) <= 1e-6 && std::fabs(whole) < 0x1p62;
                const std::size_t d = direction_of_axis_[a];
                if (on_grid)
                    image[d] = floor_mod(static_cast<std::int64_t>(whole) - grid_.origin[d],
                                         grid_.divisions[d]);
            }
            if (on_grid && inside(image)) return grid_.at(image[0], image[1], image[2]);
        }
        return std::nullopt;
    }

  private:
    bool inside(const index3& index) const {
        return index[0] >= 0 && index[0] < grid_.points[0] && index[1] >= 0 &&
               index[1] < grid_.points[1] && index[2] >= 0 && index[2] < grid_.points[2];
    }

    const grid_view& grid_;
    std::vector<symmetry_op> ops_;
    std::array<std::size_t, 3> direction_of_axis_{};
};

// The 27 values around (i, j, k), or nothing when a neighbour is unknown.
std::optional<neighbourhood> values_around(const grid_view& grid, const image_finder& images,
                                           std::int64_t i, std::int64_t j, std::int64_t k) {
    neighbourhood around{};
    const bool interior = i > 0 && i + 1 < grid.points[0] && j > 0 && j + 1 < grid.points[1] &&
                          k > 0 && k + 1 < grid.points[2];
    std::size_t n = 0;
    for (std::int64_t dk = -1; dk <= 1; ++dk)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
            for (std::int64_t di = -1; di <= 1; ++di, ++n) {
                if (interior) {
                    around[n] = grid.at(i + di, j + dj, k + dk);
                    continue;
                }
                const std::optional<float> v = images.value({i + di, j + dj, k + dk});
                if (!v) return std::nullopt;
                around[n] = *v;
            }
    return around;
}

// Whether the centre is above (maxima) or below (minima) all 26 others.
bool is_extremum(const neighbourhood& around, bool maximum) {
    const float centre = around[CENTRE];
    for (std::size_t n = 0; n < around.size(); ++n) {
        if (n == CENTRE) continue;
        if (maximum ? !(centre > around[n]) : !(centre < around[n])) return false;
    }
    return true;
}

// A grid maximum or minimum, refined.
struct candidate {
    double height = 0;
    index3 grid{};
    vector3 frac{};
};

// The parabola through the centre and its two face neighbours along each grid direction: the
// vertex's offset, clamped to half a step, and the sum of the three parabolas' rises there.
candidate refine(const grid_view& grid, const neighbourhood& around, const index3& at) {
    candidate c;
    c.grid = at;
    const double v0 = around[CENTRE];
    double height = v0;
    for (std::size_t d = 0; d < 3; ++d) {
        const double below = around[CENTRE - STRIDE[d]], above = around[CENTRE + STRIDE[d]];
        const double slope = (above - below) / 2.0;            // f(t) = v0 + slope t + curve t^2
        const double curve = (above + below - 2.0 * v0) / 2.0; // < 0 at a maximum, > 0 at a minimum
        double offset = curve != 0.0 ? -slope / (2.0 * curve) : 0.0;
        offset = std::clamp(offset, -0.5, 0.5);
        height += slope * offset + curve * offset * offset;
        c.frac[grid.axis[d]] = (static_cast<double>(grid.origin[d] + at[d]) + offset) /
                               static_cast<double>(grid.divisions[d]);
    }
    c.height = height;
    return c;
}

// Two grid points that one lattice translation relates.
bool same_point_of_lattice(const grid_view& grid, const index3& p, const index3& q) {
    for (std::size_t d = 0; d < 3; ++d)
        if (floor_mod(p[d] - q[d], grid.divisions[d]) != 0) return false;
    return true;
}

class equivalence {
  public:
    equivalence(const grid_view& grid, const std::vector<symmetry_op>& ops,
                const crystal_metric& metric)
        : grid_(grid), metric_(metric) {
        for (const symmetry_op& op : ops)
            if (!(op == IDENTITY_OP)) others_.push_back(op);
        all_ = ops;
        if (all_.empty()) all_.push_back(IDENTITY_OP);
    }

    bool related(const candidate& p, const candidate& q) const {
        if (same_point_of_lattice(grid_, p.grid, q.grid)) return true;
        for (const symmetry_op& op : others_)
            if (metric_.distance(p.frac, apply_op(op, q.frac)) < EQUIVALENT_PEAK_DISTANCE)
                return true;
        return false;
    }

    // The distinct images of a position in one cell, images closer than the merging distance
    // counting once.
    std::int32_t multiplicity(const vector3& position) const {
        std::vector<vector3> distinct;
        for (const symmetry_op& op : all_) {
            const vector3 image = apply_op(op, position);
            bool seen = false;
            for (const vector3& other : distinct)
                if (metric_.distance(other, image) < EQUIVALENT_PEAK_DISTANCE) {
                    seen = true;
                    break;
                }
            if (!seen) distinct.push_back(image);
        }
        return static_cast<std::int32_t>(distinct.size());
    }

    const std::vector<symmetry_op>& operations() const { return all_; }

  private:
    const grid_view& grid_;
    const crystal_metric& metric_;
    std::vector<symmetry_op> others_; // every operation but the identity
    std::vector<symmetry_op> all_;
};

std::string trimmed_label(const std::string& label) {
    std::string_view text = c_text(label);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::optional<nearest_atom> nearest_atom_to(const vector3& position, const crystal_model& crystal,
                                            const equivalence& symmetry,
                                            const crystal_metric& metric) {
    std::optional<nearest_atom> best;
    for (std::size_t n = 0; n < crystal.atoms.size(); ++n) {
        const atom_record& atom = crystal.atoms[n];
        const vector3 site = {atom.x, atom.y, atom.z};
        for (const symmetry_op& op : symmetry.operations()) {
            const double d = metric.distance(position, apply_op(op, site));
            if (!best || d < best->distance)
                best = nearest_atom{static_cast<std::int32_t>(n), trimmed_label(atom.label), d};
        }
    }
    return best;
}

} // namespace

std::array<std::int32_t, 3> distinct_points(const map_header& header) {
    std::array<std::int32_t, 3> n = header.nxyzt;
    for (std::size_t d = 0; d < 3; ++d)
        if (header.nxyzi[d] > 0) n[d] = std::min(n[d], header.nxyzi[d]);
    return n;
}

map_statistics statistics_of(const fourier_map& map) {
    const grid_view grid = view_of(map);
    map_statistics s;
    if (!grid.usable) return s;
    const std::array<std::int32_t, 3> n = distinct_points(map.header);
    s.count = std::int64_t{n[0]} * n[1] * n[2];
    double minimum = std::numeric_limits<double>::infinity(), maximum = -minimum, sum = 0.0;
    for (std::int64_t k = 0; k < n[2]; ++k)
        for (std::int64_t j = 0; j < n[1]; ++j) {
            const float* row = grid.sections[static_cast<std::size_t>(k)] + j * grid.points[0];
            for (std::int64_t i = 0; i < n[0]; ++i) {
                const double v = row[i];
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
                sum += v;
            }
        }
    const double mean = sum / static_cast<double>(s.count);
    // A second pass about the mean keeps the deviation exact for a map far from zero.
    double squares = 0.0;
    for (std::int64_t k = 0; k < n[2]; ++k)
        for (std::int64_t j = 0; j < n[1]; ++j) {
            const float* row = grid.sections[static_cast<std::size_t>(k)] + j * grid.points[0];
            for (std::int64_t i = 0; i < n[0]; ++i) {
                const double d = row[i] - mean;
                squares += d * d;
            }
        }
    s.minimum = minimum;
    s.maximum = maximum;
    s.mean = mean;
    s.rms = std::sqrt(squares / static_cast<double>(s.count));
    return s;
}

peak_thresholds thresholds_of(const map_statistics& statistics, double sigma) {
    return {statistics.mean + sigma * statistics.rms, statistics.mean - sigma * statistics.rms};
}

bool searches_minima(const map_header& header) {
    const std::optional<map_type> type = map_type_of_name(header.maptyp);
    return type == map_type::delf || type == map_type::nfdf;
}

std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options) {
    return find_peaks(map, crystal, matrices, ops, options, statistics_of(map));
}

std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options, const map_statistics& statistics) {
    const grid_view grid = view_of(map);
    if (!grid.usable || !grid.positioned || options.npeaks < 1) return {};
    const peak_thresholds thresholds = thresholds_of(statistics, options.sigma);
    const bool minima = searches_minima(map.header);
    const image_finder images(grid, ops);

    // Every grid point of the map is looked at, repeated ones too: a peak on a face that the
    // map repeats is found twice and merged below.
    std::vector<candidate> found[2]; // maxima, minima
    for (std::int64_t k = 0; k < grid.points[2]; ++k)
        for (std::int64_t j = 0; j < grid.points[1]; ++j)
            for (std::int64_t i = 0; i < grid.points[0]; ++i) {
                const double v = grid.at(i, j, k);
                const bool high = v >= thresholds.maxima;
                if (!high && !(minima && v <= thresholds.minima)) continue;
                const std::optional<neighbourhood> around = values_around(grid, images, i, j, k);
                if (!around || !is_extremum(*around, high)) continue;
                found[high ? 0 : 1].push_back(refine(grid, *around, {i, j, k}));
            }

    // Highest maxima and deepest minima first; equal heights keep the order of the map.
    std::stable_sort(found[0].begin(), found[0].end(),
                     [](const candidate& p, const candidate& q) { return p.height > q.height; });
    std::stable_sort(found[1].begin(), found[1].end(),
                     [](const candidate& p, const candidate& q) { return p.height < q.height; });

    const crystal_metric metric(matrices);
    const equivalence symmetry(grid, ops, metric);
    std::vector<map_peak> peaks;
    for (std::size_t list = 0; list < 2; ++list) {
        std::vector<const candidate*> kept;
        for (const candidate& c : found[list]) {
            if (kept.size() == static_cast<std::size_t>(options.npeaks)) break;
            const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const candidate* k) {
                return symmetry.related(c, *k);
            });
            if (repeated) continue;
            kept.push_back(&c);

            map_peak p;
            p.number = static_cast<std::int32_t>(peaks.size() + 1);
            p.sign = list == 0 ? peak_sign::maximum : peak_sign::minimum;
            p.height = c.height;
            p.sigmas = statistics.rms > 0.0 ? (c.height - statistics.mean) / statistics.rms : 0.0;
            p.frac = c.frac;
            p.cart = metric.cartesian(c.frac);
            for (std::size_t d = 0; d < 3; ++d) p.grid[d] = static_cast<std::int32_t>(c.grid[d]);
            p.atom = nearest_atom_to(c.frac, crystal, symmetry, metric);
            p.at_atom = p.atom && p.atom->distance < AT_ATOM_DISTANCE;
            p.multiplicity = symmetry.multiplicity(c.frac);
            peaks.push_back(std::move(p));
        }
    }
    return peaks;
}

} // namespace peld
