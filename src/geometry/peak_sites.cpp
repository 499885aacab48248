#include "geometry/peak_sites.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace peld {

namespace {

using vector3 = std::array<double, 3>;

std::string trimmed_label(const std::string& label) {
    std::string_view text = c_text(label);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

} // namespace

fractional reduced_to_cell(const std::array<double, 3>& x) {
    fractional r{};
    for (std::size_t a = 0; a < 3; ++a) {
        r[a] = x[a] - std::floor(x[a]);
        if (!(r[a] >= 0.0 && r[a] < 1.0)) r[a] = 0.0; // 1 - a hair rounded up, or not finite
    }
    return r;
}

// The images of a position in one cell, those within the merging distance of each other counting
// once: the group's order over the number of operations that leave the position within that
// distance of itself. Should the tolerance make that count no divisor of the order, the images
// are counted one by one.
std::int32_t multiplicity_of(const fractional& position, const std::vector<symmetry_op>& ops,
                             const crystal_metric& metric) {
    std::size_t fixed = 0;
    for (const symmetry_op& op : ops)
        fixed += metric.distance(position, apply_op(op, position)) < EQUIVALENT_PEAK_DISTANCE;
    if (fixed > 0 && ops.size() % fixed == 0) return static_cast<std::int32_t>(ops.size() / fixed);
    std::vector<vector3> distinct;
    for (const symmetry_op& op : ops) {
        const vector3 image = apply_op(op, position);
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const vector3& d) {
            return metric.distance(d, image) < EQUIVALENT_PEAK_DISTANCE;
        });
        if (!seen) distinct.push_back(image);
    }
    return static_cast<std::int32_t>(distinct.size());
}

// A peak on a symmetry element sits on it: the mean of the images of its position that lie
// within the merging distance of it (itself among them), each the lattice image nearest to it.
fractional on_its_site(const fractional& position, const std::vector<symmetry_op>& ops,
                       const crystal_metric& metric) {
    vector3 sum{};
    std::size_t count = 0;
    for (const symmetry_op& op : ops) {
        const vector3 image = apply_op(op, position);
        if (!(metric.distance(position, image) < EQUIVALENT_PEAK_DISTANCE)) continue;
        const vector3 near = metric.nearest_image(position, image);
        for (std::size_t a = 0; a < 3; ++a) sum[a] += near[a];
        ++count;
    }
    if (count < 2) return position;
    for (double& x : sum) x /= static_cast<double>(count);
    return {sum};
}

atom_images::atom_images(const crystal_model& crystal, const std::vector<symmetry_op>& ops,
                         const crystal_metric& metric, const cell_matrices& matrices)
    : crystal_(crystal), metric_(metric), images_(symmetry_images(crystal.atoms, ops, matrices)),
      bins_(matrices, bin_reach(images_.size(), matrices)) {
    for (std::size_t n = 0; n < images_.size(); ++n) bins_.add(reduced_to_cell(images_[n].frac), n);
}

std::optional<nearest_atom> atom_images::nearest(const fractional& position) const {
    if (images_.empty()) return std::nullopt;
    const vector3 at = reduced_to_cell(position);
    const symmetry_image* best = nullptr;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::int64_t shell = 0; shell <= bins_.last_shell(); ++shell) {
        bins_.visit_shell(at, shell, [&](const vector3&, std::size_t id) {
            const symmetry_image& candidate = images_[id];
            const double d = metric_.distance(position, candidate.frac);
            // Equal distances: the first atom, then the first operation, as listed.
            if (d < best_distance ||
                (d == best_distance && best != nullptr && order(candidate) < order(*best))) {
                best = &candidate;
                best_distance = d;
            }
            return false;
        });
        if (best != nullptr && best_distance < bins_.beyond(shell)) break;
    }
    if (best == nullptr) return std::nullopt; // distances that are not numbers
    return nearest_atom{static_cast<std::int32_t>(best->atom),
                        trimmed_label(crystal_.atoms[best->atom].label), best_distance};
}

map_region region_of(const map_grid& grid) {
    map_region r;
    for (std::size_t d = 0; d < 3; ++d) {
        const auto n = static_cast<double>(grid.divisions[d]);
        r.first[grid.axis[d]] = static_cast<double>(grid.origin[d]) / n;
        r.last[grid.axis[d]] = static_cast<double>(grid.origin[d] + grid.points[d] - 1) / n;
    }
    return r;
}

// Of the images of a position under the operations and the lattice translations, those that
// the map's region holds, the one nearest to the map's first point (the first operation's of
// equally near ones); the position itself when the region holds none.
fractional in_the_map(const fractional& position, const std::vector<symmetry_op>& group,
                      const crystal_metric& metric, const map_region& region) {
    constexpr double EDGE = 1e-9;          // rounding at the region's faces
    constexpr std::int64_t MOST_CELLS = 4; // lattice images tried along an axis
    vector3 best = position;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const symmetry_op& op : group) {
        const vector3 image = apply_op(op, position);
        std::array<std::int64_t, 3> low{}, high{};
        bool possible = true;
        for (std::size_t a = 0; a < 3 && possible; ++a) {
            const double lo = std::ceil(region.first[a] - EDGE - image[a]);
            const double hi = std::floor(region.last[a] + EDGE - image[a]);
            possible = std::isfinite(lo) && std::isfinite(hi) && lo <= hi &&
                       std::fabs(lo) < 0x1p40 && std::fabs(hi) < 0x1p40;
            if (!possible) break;
            low[a] = static_cast<std::int64_t>(lo);
            high[a] = std::min(static_cast<std::int64_t>(hi), low[a] + MOST_CELLS);
        }
        if (!possible) continue;
        for (std::int64_t t0 = low[0]; t0 <= high[0]; ++t0)
            for (std::int64_t t1 = low[1]; t1 <= high[1]; ++t1)
                for (std::int64_t t2 = low[2]; t2 <= high[2]; ++t2) {
                    const vector3 x = {image[0] + static_cast<double>(t0),
                                       image[1] + static_cast<double>(t1),
                                       image[2] + static_cast<double>(t2)};
                    const vector3 v = metric.cartesian(
                        {x[0] - region.first[0], x[1] - region.first[1], x[2] - region.first[2]});
                    const double d = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                    if (d < best_distance) {
                        best_distance = d;
                        best = x;
                    }
                }
    }
    return {best};
}
} // namespace peld
