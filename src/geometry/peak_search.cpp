#include "geometry/peak_search.hpp"

#include "geometry/cell_bins.hpp"
#include "geometry/crystal_metric.hpp"
#include "geometry/map_grid.hpp"
#include "geometry/peak_refinement.hpp"
#include "geometry/peak_sites.hpp"
#include "geometry/space_group.hpp"
#include "geometry/symmetry_images.hpp"
#include "geometry/value_statistics.hpp"
#include "model/fatal.hpp"
#include "model/formats.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <set>

namespace peld {

namespace {

using index3 = grid_index;
using vector3 = std::array<double, 3>;

// The 27 values around a grid point, (di, dj, dk) each -1, 0 or 1 at 13 + di + 3 dj + 9 dk.
using neighbourhood = std::array<float, 27>;
constexpr std::size_t CENTRE = 13;

// Values of grid points outside the map, found through the images of the point under the
// operations and lattice translations.
class image_finder {
  public:
    image_finder(const map_grid& grid, const std::vector<symmetry_op>& ops) : grid_(grid) {
        for (const symmetry_op& op : ops) ops_.push_back(op);
        if (ops_.empty()) ops_.push_back(IDENTITY_OP);
        for (std::size_t d = 0; d < 3; ++d) {
            direction_of_axis_[grid.axis[d]] = d;
            n_[grid.axis[d]] = static_cast<double>(grid.divisions[d]);
        }
    }

    // The point of the map that holds the value at grid point `index` (grid directions, any
    // integers): the point itself, or an image of it that lies in the map; with
    // `translations_only`, an image by a lattice translation alone.
    std::optional<index3> holder(const index3& index, bool translations_only = false) const {
        if (inside(index)) return index;
        if (!grid_.positioned) return std::nullopt;
        const vector3 g = in_grid_units(index);
        for (const symmetry_op& op : ops_) {
            if (translations_only && !(op == IDENTITY_OP)) continue;
            const std::optional<index3> whole = image_on_grid(op, g);
            if (!whole) continue;
            index3 image{}; // by grid direction
            for (std::size_t d = 0; d < 3; ++d)
                image[d] = floor_mod((*whole)[d] - grid_.origin[d], grid_.divisions[d]);
            if (inside(image)) return image;
        }
        return std::nullopt;
    }

    // The same point for every grid point that the operations and lattice translations carry
    // into one another: the least, in the order of the grid, of the images on the grid of the
    // point, by their indices in the period.
    index3 orbit_key(const index3& index) const {
        index3 best{};
        for (std::size_t d = 0; d < 3; ++d)
            best[2 - d] = floor_mod(grid_.origin[d] + index[d], grid_.divisions[d]);
        const vector3 g = in_grid_units(index);
        for (const symmetry_op& op : ops_) {
            const std::optional<index3> whole = image_on_grid(op, g);
            if (!whole) continue;
            index3 image{}; // (section, row, column)
            for (std::size_t d = 0; d < 3; ++d)
                image[2 - d] = floor_mod((*whole)[d], grid_.divisions[d]);
            if (image < best) best = image;
        }
        return best;
    }

  private:
    // The point in grid units along the cell axes: x_a = g_a / n_a.
    vector3 in_grid_units(const index3& index) const {
        vector3 g{};
        for (std::size_t d = 0; d < 3; ++d)
            g[grid_.axis[d]] = static_cast<double>(grid_.origin[d] + index[d]);
        return g;
    }

    // The image under `op` of the point at g (grid units along the cell axes) in grid units, by
    // grid direction, when it is a grid point: n_a (rot x + tran / 24)_a, each term's integer
    // part exact in double.
    std::optional<index3> image_on_grid(const symmetry_op& op, const vector3& g) const {
        index3 whole_by_direction{};
        for (std::size_t a = 0; a < 3; ++a) {
            const std::size_t d = direction_of_axis_[a];
            double y = static_cast<double>(op.tran[a]) * n_[a] / SYMMETRY_DENOMINATOR;
            for (std::size_t b = 0; b < 3; ++b)
                if (op.rot[a][b] != 0) y += op.rot[a][b] * (g[b] * n_[a]) / n_[b];
            const double whole = std::nearbyint(y);
            if (!(std::fabs(y - whole) <= 1e-6 && std::fabs(whole) < 0x1p62)) return std::nullopt;
            whole_by_direction[d] = static_cast<std::int64_t>(whole);
        }
        return whole_by_direction;
    }

    bool inside(const index3& index) const {
        return index[0] >= 0 && index[0] < grid_.points[0] && index[1] >= 0 &&
               index[1] < grid_.points[1] && index[2] >= 0 && index[2] < grid_.points[2];
    }

    const map_grid& grid_;
    std::vector<symmetry_op> ops_;
    std::array<std::size_t, 3> direction_of_axis_{};
    vector3 n_{}; // the divisions along the cell axes
};

// Where a point of the map comes in the order of the grid over the cell: section, then row, then
// column, each counted by the map's own index brought into the cell.
std::array<std::int64_t, 3> grid_order(const map_grid& grid, const index3& index) {
    std::array<std::int64_t, 3> order{};
    for (std::size_t d = 0; d < 3; ++d)
        order[2 - d] = floor_mod(grid.origin[d] + index[d], grid.divisions[d]);
    return order;
}

// Whether a neighbour rules the centre out as an extremum: beyond it the wrong way (not a number
// included), or equal to it and before it in the order of the grid, so that of a flat top of
// equal points only the first is an extremum.
template <class Holder>
bool rules_out(const map_grid& grid, float centre, const index3& at, float value,
               const Holder& holder, bool maximum) {
    if (maximum ? centre > value : centre < value) return false;
    if (!(centre == value)) return true;
    return grid_order(grid, holder()) < grid_order(grid, at);
}

// The 27 values around (i, j, k) when it is a maximum (or a minimum): at least (at most) each of
// its 26 neighbours and greater (smaller) than each that comes before it in the order of the
// grid, every one of them known; a neighbour known through an image of it comes where the point
// that holds its value does. The neighbours inside the map are compared first, so that most
// points are ruled out before any image is looked for.
std::optional<neighbourhood> extremum_at(const map_grid& grid, const image_finder& images,
                                         std::int64_t i, std::int64_t j, std::int64_t k,
                                         bool maximum) {
    neighbourhood around{};
    const float centre = grid.at(i, j, k);
    const index3 at = {i, j, k};
    const bool interior = i > 0 && i + 1 < grid.points[0] && j > 0 && j + 1 < grid.points[1] &&
                          k > 0 && k + 1 < grid.points[2];
    std::array<bool, 27> outside{};
    bool any_outside = false;
    std::size_t n = 0;
    for (std::int64_t dk = -1; dk <= 1; ++dk)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
            for (std::int64_t di = -1; di <= 1; ++di, ++n) {
                const std::int64_t x = i + di, y = j + dj, z = k + dk;
                if (!interior && (x < 0 || x >= grid.points[0] || y < 0 || y >= grid.points[1] ||
                                  z < 0 || z >= grid.points[2])) {
                    outside[n] = any_outside = true;
                    continue;
                }
                around[n] = grid.at(x, y, z);
                const auto self = [&] { return index3{x, y, z}; };
                if (n != CENTRE && rules_out(grid, centre, at, around[n], self, maximum))
                    return std::nullopt;
            }
    if (!any_outside) return around;
    n = 0;
    for (std::int64_t dk = -1; dk <= 1; ++dk)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
            for (std::int64_t di = -1; di <= 1; ++di, ++n) {
                if (!outside[n]) continue;
                const std::optional<index3> h = images.holder({i + di, j + dj, k + dk});
                if (!h) return std::nullopt;
                around[n] = grid.at((*h)[0], (*h)[1], (*h)[2]);
                const auto held = [&] { return *h; };
                if (rules_out(grid, centre, at, around[n], held, maximum)) return std::nullopt;
            }
    return around;
}

// A grid maximum or minimum, refined.
struct candidate {
    double height = 0;
    index3 grid{};
    fractional frac{};
};

// A grid maximum or minimum found, before its refinement.
struct grid_extremum {
    index3 grid{};
    float value = 0;
    bool maximum = true;
};

// The grid points around a point of a map that does not fill its cell: as many as are known
// up to GRID_REACH on each side, in a box that holds no unknown point. A point is known in the
// map, through a lattice translation, or (a neighbour) through any image of it: the search has
// made sure of the 26 neighbours, so the box reaches at least one point along each direction.
// Farther points are not looked for under every operation, which would take the operations'
// time for each of some two thousand points around every peak near the map's faces.
constexpr std::int64_t GRID_REACH = 6;

density_block grid_block(const map_grid& grid, const image_finder& images, const index3& at) {
    constexpr std::int64_t SIDE = 2 * GRID_REACH + 1;
    std::vector<double> values(static_cast<std::size_t>(SIDE * SIDE * SIDE), 0.0);
    std::vector<unsigned char> known(values.size(), 0);
    for (std::int64_t c = 0; c < SIDE; ++c)
        for (std::int64_t b = 0; b < SIDE; ++b)
            for (std::int64_t a = 0; a < SIDE; ++a) {
                const index3 p = {at[0] + a - GRID_REACH, at[1] + b - GRID_REACH,
                                  at[2] + c - GRID_REACH};
                const bool neighbour = std::abs(a - GRID_REACH) <= 1 &&
                                       std::abs(b - GRID_REACH) <= 1 &&
                                       std::abs(c - GRID_REACH) <= 1;
                const std::optional<index3> h = images.holder(p, !neighbour);
                if (!h) continue;
                const auto n = static_cast<std::size_t>(a + SIDE * (b + SIDE * c));
                values[n] = grid.at((*h)[0], (*h)[1], (*h)[2]);
                known[n] = 1;
            }
    // Shrink the box along the direction in which an unknown point inside it lies farthest
    // out, until none is left.
    index3 half = {GRID_REACH, GRID_REACH, GRID_REACH};
    for (bool again = true; again;) {
        again = false;
        for (std::int64_t c = -half[2]; c <= half[2] && !again; ++c)
            for (std::int64_t b = -half[1]; b <= half[1] && !again; ++b)
                for (std::int64_t a = -half[0]; a <= half[0] && !again; ++a) {
                    const auto n = static_cast<std::size_t>(
                        (a + GRID_REACH) + SIDE * ((b + GRID_REACH) + SIDE * (c + GRID_REACH)));
                    if (known[n] != 0) continue;
                    const index3 o = {std::abs(a), std::abs(b), std::abs(c)};
                    std::size_t d = 0;
                    for (std::size_t e = 1; e < 3; ++e)
                        if (o[e] > o[d]) d = e;
                    half[d] = o[d] - 1;
                    again = true;
                }
    }
    // The samples less the mean of those on the box's faces, the background that the window's
    // ends see: a windowed sinc reproduces a constant only nearly, and what it does not
    // reproduce is then what stands above the background, not the background itself.
    double sum = 0;
    std::int64_t count = 0;
    for (std::int64_t c = -half[2]; c <= half[2]; ++c)
        for (std::int64_t b = -half[1]; b <= half[1]; ++b)
            for (std::int64_t a = -half[0]; a <= half[0]; ++a) {
                if (std::abs(a) != half[0] && std::abs(b) != half[1] && std::abs(c) != half[2])
                    continue;
                sum += values[static_cast<std::size_t>(
                    (a + GRID_REACH) + SIDE * ((b + GRID_REACH) + SIDE * (c + GRID_REACH)))];
                ++count;
            }
    const double level = sum / static_cast<double>(count);
    density_block block;
    block.level = level;
    for (std::size_t d = 0; d < 3; ++d) block.half[d] = static_cast<std::int32_t>(half[d]);
    for (std::int64_t c = -half[2]; c <= half[2]; ++c)
        for (std::int64_t b = -half[1]; b <= half[1]; ++b)
            for (std::int64_t a = -half[0]; a <= half[0]; ++a)
                block.values.push_back(static_cast<float>(
                    values[static_cast<std::size_t>(
                        (a + GRID_REACH) + SIDE * ((b + GRID_REACH) + SIDE * (c + GRID_REACH)))] -
                    level));
    return block;
}

// A maximum or minimum refined on the density around it (see peak_refinement.hpp), placed in
// the cell.
candidate refine(const map_grid& grid, const grid_extremum& e, const density_block& block) {
    candidate c;
    c.grid = e.grid;
    const index3& at = e.grid;
    const refined_extremum r = refine_extremum(block, e.value, e.maximum);
    vector3 offset = r.offset;
    c.height = r.height;
    // A flat top of three or more equal points along a grid direction (a map written with few
    // digits): the middle of the run is the flat top's centre; its height is their value. The
    // run goes on from the first point, which is the one the search keeps, within the map.
    constexpr std::int64_t LONGEST_FLAT_RUN = 64;
    bool flat_run = false;
    for (std::size_t d = 0; d < 3; ++d) {
        index3 p = at;
        std::int64_t run = 0;
        while (run < LONGEST_FLAT_RUN && ++p[d] < grid.points[d] &&
               grid.at(p[0], p[1], p[2]) == e.value)
            ++run;
        if (run >= 2) {
            offset[d] = static_cast<double>(run) / 2.0;
            flat_run = true;
        }
    }
    if (flat_run) c.height = e.value;
    for (std::size_t d = 0; d < 3; ++d)
        c.frac[grid.axis[d]] = (static_cast<double>(grid.origin[d] + at[d]) + offset[d]) /
                               static_cast<double>(grid.divisions[d]);
    return c;
}

// Which peaks are one: two grid points that a lattice translation relates, or positions that an
// operation other than the identity and a lattice translation bring within the merging distance.
// The operations are isometries of the lattice and form a group, so p near an image of q is q
// near an image of p, and only the kept peaks themselves need to be stored.
class peak_merger {
  public:
    peak_merger(const map_grid& grid, const std::vector<symmetry_op>& ops,
                const crystal_metric& metric, const cell_matrices& matrices)
        : grid_(grid), metric_(metric), bins_(matrices, 2 * EQUIVALENT_PEAK_DISTANCE) {
        for (const symmetry_op& op : ops)
            if (!(op == IDENTITY_OP)) others_.push_back(op);
    }

    // Whether the candidate repeats a peak kept before; if not, it is kept.
    bool repeats(const candidate& c) {
        index3 point{};
        for (std::size_t d = 0; d < 3; ++d) point[d] = floor_mod(c.grid[d], grid_.divisions[d]);
        if (!points_.insert(point).second) return true;
        for (const symmetry_op& op : others_) {
            const vector3 image = reduced_to_cell(apply_op(op, c.frac));
            const auto close = [&](const vector3& kept, std::size_t) {
                return metric_.distance(image, kept) < EQUIVALENT_PEAK_DISTANCE;
            };
            const bool near = bins_.visit_near(image, close);
            if (near) {
                points_.erase(point);
                return true;
            }
        }
        bins_.add(reduced_to_cell(c.frac), 0);
        return false;
    }

  private:
    const map_grid& grid_;
    const crystal_metric& metric_;
    cell_bins bins_;
    std::vector<symmetry_op> others_;
    std::set<index3> points_; // the kept grid points, brought into the cell
};

// The series of a cell's grid takes some 10 bytes a point while the peaks are refined; a larger
// grid is refined as a map of part of a cell is, point by point.
constexpr std::int64_t MOST_SERIES_POINTS = std::int64_t{1} << 25;

// The whole cell's grid when the map, with the operations, fills it: every point of the period
// is a point of the map or an image of one, and every value is a number. Otherwise (a grid that
// an operation does not map onto itself, a period too large to hold) nothing.
std::optional<expanded_cell> whole_cell(const fourier_map& map,
                                        const std::vector<symmetry_op>& group) {
    // The operations reach at most their number times the map's points: a map that cannot fill
    // its cell is not expanded to find that out.
    // (In double: the header's counts multiplied need not fit 64 bits.)
    double stored = 1, period = 1;
    for (std::size_t d = 0; d < 3; ++d) {
        stored *= std::max(map.header.nxyzt[d], 0);
        period *= std::max(map.header.nxyzi[d], 0);
    }
    if (period < 1 || period > static_cast<double>(MOST_SERIES_POINTS) ||
        stored * static_cast<double>(group.size()) < period)
        return std::nullopt;
    space_group_setting setting;
    setting.operations = group;
    try {
        expanded_cell cell =
            expand_cell(map.header, map.sections, setting, std::numeric_limits<float>::quiet_NaN());
        if (cell.outside != 0) return std::nullopt;
        for (const float v : cell.values)
            if (!std::isfinite(v)) return std::nullopt;
        return cell;
    } catch (const fatal_error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

peak_thresholds thresholds_of(const map_statistics& statistics, double sigma) {
    return {statistics.mean + sigma * statistics.rms, statistics.mean - sigma * statistics.rms};
}

bool searches_minima(const map_header& header) {
    return is_difference_map(header.maptyp);
}

std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options) {
    return find_peaks(map, crystal, matrices, ops, options, statistics_of(map));
}

namespace {

// Of the extrema of each kind only the `keep` first in the order of their values (equal values
// in the order of the map) are held, so that a map where nearly every point is one (noise, a
// checkerboard at a low threshold) takes no memory for the many that are never refined; where
// more are wanted, the map is looked at again.
struct extrema_lists {
    std::vector<grid_extremum> list[2]; // maxima highest first, minima deepest first
    bool complete[2] = {true, true};    // every extremum of the kind is in its list
    bool any = false;
};

bool comes_before(const grid_extremum& p, const grid_extremum& q) {
    if (p.value != q.value) return p.maximum ? p.value > q.value : p.value < q.value;
    for (std::size_t d = 3; d-- > 0;)
        if (p.grid[d] != q.grid[d]) return p.grid[d] < q.grid[d];
    return false;
}

// What the search looks for on the grid.
struct extremum_search {
    const map_grid& grid;
    const image_finder& images;
    peak_thresholds thresholds;
    bool minima = false;
};

// Every grid point of the map is looked at, repeated ones too: a peak on a face that the map
// repeats is found twice and merged later. Of grid points that the operations carry into one
// another, the first in the order of the values stays: the others are the same peak, refined
// alike, and would be merged with it.
extrema_lists collect_extrema(const extremum_search& search, std::size_t keep) {
    const map_grid& grid = search.grid;
    extrema_lists found;
    std::vector<grid_extremum> held[2]; // heaps whose first is the last in order
    for (std::int64_t k = 0; k < grid.points[2]; ++k)
        for (std::int64_t j = 0; j < grid.points[1]; ++j)
            for (std::int64_t i = 0; i < grid.points[0]; ++i) {
                const float v = grid.at(i, j, k);
                const bool high = v >= search.thresholds.maxima;
                if (!high && !(search.minima && v <= search.thresholds.minima)) continue;
                if (!extremum_at(grid, search.images, i, j, k, high)) continue;
                found.any = true;
                std::vector<grid_extremum>& heap = held[high ? 0 : 1];
                const grid_extremum e{{i, j, k}, v, high};
                if (heap.size() == keep) {
                    found.complete[high ? 0 : 1] = false;
                    if (!comes_before(e, heap.front())) continue;
                    std::pop_heap(heap.begin(), heap.end(), comes_before);
                    heap.back() = e;
                } else {
                    heap.push_back(e);
                }
                std::push_heap(heap.begin(), heap.end(), comes_before);
            }
    for (std::size_t list = 0; list < 2; ++list) {
        std::sort_heap(held[list].begin(), held[list].end(), comes_before);
        // Of each set of equivalent points, the first in that order: in a map that bears out
        // its symmetry the first in the map, as their values are equal.
        std::set<index3> seen;
        for (const grid_extremum& e : held[list])
            if (seen.insert(search.images.orbit_key(e.grid)).second) found.list[list].push_back(e);
    }
    return found;
}

std::size_t saturated(std::size_t a, std::size_t b) {
    return b != 0 && a > std::numeric_limits<std::size_t>::max() / b
               ? std::numeric_limits<std::size_t>::max()
               : a * b;
}

// The refinement of the two lists of candidates, in the order of their grid values, as many at a
// time as are asked for; where more are wanted than are held, the map is looked at again,
// holding more.
class candidate_refiner {
  public:
    candidate_refiner(const extremum_search& search, std::size_t keep, extrema_lists lists,
                      std::optional<expanded_cell> cell)
        : search_(search), keep_(keep), lists_(std::move(lists)), cell_(std::move(cell)) {
        if (cell_) series_.emplace(*cell_);
    }

    // Refines up to count[list] more of each list, both lists together.
    void refine_more(std::array<std::size_t, 2> count) {
        for (std::size_t list = 0; list < 2; ++list)
            while (!lists_.complete[list] && lists_.list[list].size() < done_[list] + count[list]) {
                keep_ = saturated(keep_, 4);
                lists_ = collect_extrema(search_, keep_);
            }
        std::vector<grid_extremum> both;
        for (std::size_t list = 0; list < 2; ++list) {
            const std::vector<grid_extremum>& from = lists_.list[list];
            const std::size_t to = std::min(from.size(), done_[list] + count[list]);
            both.insert(both.end(), from.begin() + static_cast<std::ptrdiff_t>(done_[list]),
                        from.begin() + static_cast<std::ptrdiff_t>(to));
            count[list] = to - done_[list];
            done_[list] = to;
        }
        std::vector<candidate> refined;
        refine_range(both, refined);
        for (std::size_t n = 0; n < refined.size(); ++n)
            found_[n < count[0] ? 0 : 1].push_back(refined[n]);
    }

    const std::vector<candidate>& found(std::size_t list) const { return found_[list]; }
    std::size_t done(std::size_t list) const { return done_[list]; }
    bool all_done(std::size_t list) const {
        return lists_.complete[list] && done_[list] >= lists_.list[list].size();
    }

  private:
    // Refines the list into `into`: on the cell's series, the blocks in batches that take no
    // more than half the memory of the cell's grid (beside the grid, its half-spectrum and the
    // map, that keeps a run within its memory); or point by point.
    void refine_range(const std::vector<grid_extremum>& list, std::vector<candidate>& into) const {
        const map_grid& grid = search_.grid;
        if (!series_) {
            for (const grid_extremum& e : list)
                into.push_back(refine(grid, e, grid_block(grid, search_.images, e.grid)));
            return;
        }
        const std::size_t per_batch =
            std::max<std::size_t>(64, cell_->values.size() / (std::size_t{2} * 25 * 25 * 25));
        for (std::size_t from = 0; from < list.size(); from += per_batch) {
            const std::size_t to = std::min(list.size(), from + per_batch);
            std::vector<std::array<std::int64_t, 3>> at;
            for (std::size_t n = from; n < to; ++n) {
                std::array<std::int64_t, 3> p{};
                for (std::size_t d = 0; d < 3; ++d)
                    p[d] = floor_mod(grid.origin[d] + list[n].grid[d], grid.divisions[d]);
                at.push_back(p);
            }
            const std::vector<density_block> blocks = series_->blocks(at);
            for (std::size_t n = from; n < to; ++n)
                into.push_back(refine(grid, list[n], blocks[n - from]));
        }
    }

    const extremum_search& search_;
    std::size_t keep_;
    extrema_lists lists_;
    std::optional<expanded_cell> cell_;
    std::optional<cell_series> series_;
    std::array<std::vector<candidate>, 2> found_;
    std::array<std::size_t, 2> done_{};
};

// What peaks are listed with: where they sit, and the atoms they are measured from.
struct peak_places {
    const std::vector<symmetry_op>& group;
    const crystal_metric& metric;
    const map_region& region;
    const atom_images& atoms;
    const map_statistics& statistics;
};

map_peak peak_of(const candidate& c, std::size_t list, const peak_places& at) {
    map_peak p;
    p.sign = list == 0 ? peak_sign::maximum : peak_sign::minimum;
    p.height = c.height;
    p.sigmas = at.statistics.rms > 0.0 ? (c.height - at.statistics.mean) / at.statistics.rms : 0.0;
    p.frac = in_the_map(on_its_site(c.frac, at.group, at.metric), at.group, at.metric, at.region);
    p.cart = at.metric.cartesian(p.frac);
    for (std::size_t d = 0; d < 3; ++d) p.grid[d] = static_cast<std::int32_t>(c.grid[d]);
    p.atom = at.atoms.nearest(p.frac);
    p.at_atom = p.atom && p.atom->distance < AT_ATOM_DISTANCE;
    p.multiplicity = multiplicity_of(c.frac, at.group, at.metric);
    return p;
}

} // namespace

std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options, const map_statistics& statistics) {
    const map_grid grid = grid_of(map.header, map.sections);
    // A map of one value (a sigma of 0) has no peaks: it is one flat top.
    if (!grid.usable || !grid.positioned || options.npeaks < 1 || !(statistics.rms > 0.0))
        return {};
    const image_finder images(grid, ops);
    const extremum_search search{grid, images, thresholds_of(statistics, options.sigma),
                                 searches_minima(map.header)};
    const std::vector<symmetry_op> group = ops.empty() ? std::vector{IDENTITY_OP} : ops;
    // The candidates are refined in the order of their grid values, the first 4 npeaks + 64 of
    // each list (a refined height lies within a grid step of its grid point's value, and more
    // are needed only where merging leaves fewer than npeaks), both lists together. Refining
    // every candidate of a noisy map, where nearly every point is one, would take a millisecond
    // for each. A point has at most as many images in the map as there are operations and, on
    // a face, an edge or a corner of the cell, lattice translations: so many are held for each
    // one wanted, up to 131072 (4 MiB).
    const std::size_t wanted = 4 * static_cast<std::size_t>(options.npeaks) + 64;
    const std::size_t keep =
        std::min(saturated(wanted, group.size() * 8), std::max<std::size_t>(wanted, 1 << 17));
    extrema_lists lists = collect_extrema(search, keep);
    std::optional<expanded_cell> cell = lists.any ? whole_cell(map, group) : std::nullopt;
    candidate_refiner refiner(search, keep, std::move(lists), std::move(cell));

    const crystal_metric metric(matrices);
    const map_region region = region_of(grid);
    const atom_images atoms(crystal, group, metric, matrices);
    const peak_places places{group, metric, region, atoms, statistics};
    refiner.refine_more({wanted, wanted});

    std::vector<map_peak> peaks;
    for (std::size_t list = 0; list < 2; ++list) {
        const double s = list == 0 ? 1.0 : -1.0;
        std::vector<candidate> order;
        for (;;) {
            // Highest maxima and deepest minima first; equal heights keep the order of the map.
            order = refiner.found(list);
            std::stable_sort(order.begin(), order.end(),
                             [&](const candidate& p, const candidate& q) {
                                 return s * p.height > s * q.height;
                             });
            // Merging may leave fewer than are listed: then more are refined.
            peak_merger trial(grid, group, metric, matrices);
            std::int32_t count = 0;
            for (const candidate& c : order) {
                if (count == options.npeaks) break;
                if (!trial.repeats(c)) ++count;
            }
            if (count == options.npeaks || refiner.all_done(list)) break;
            std::array<std::size_t, 2> more = {0, 0};
            more[list] = 4 * refiner.done(list);
            refiner.refine_more(more);
        }
        peak_merger merger(grid, group, metric, matrices);
        std::int32_t kept = 0;
        for (const candidate& c : order) {
            if (kept == options.npeaks) break;
            if (merger.repeats(c)) continue;
            ++kept;
            map_peak p = peak_of(c, list, places);
            p.number = static_cast<std::int32_t>(peaks.size() + 1);
            peaks.push_back(std::move(p));
        }
    }
    return peaks;
}

} // namespace peld
