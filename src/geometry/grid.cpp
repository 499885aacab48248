#include "geometry/grid.hpp"

#include <cmath>
#include <limits>

namespace peld {

// An nxyzi of 0 divides by zero; IEEE arithmetic makes that an infinity or NaN, not a fault.
static_assert(std::numeric_limits<double>::is_iec559);

namespace {

// The cell axis (0 x, 1 y, 2 z) that each grid direction (across, down, section) follows.
using axis_table = std::array<std::size_t, 3>;

axis_table axes_of(const map_header& header) {
    return header.axes.of_direction;
}

// Index sums in 64 bits: no header makes them overflow. The quotient is taken in double and
// then held as `real`: float for the writers, double for coordinates given in double.
template <typename real = float>
std::array<real, 3> fractional_of(const map_header& header, const axis_table& axes,
                                  const std::array<std::int64_t, 3>& index) {
    std::array<real, 3> f{};
    for (std::size_t d = 0; d < 3; ++d)
        f[axes[d]] = static_cast<real>(static_cast<double>(index[d] + header.nxyzo[d]) /
                                       static_cast<double>(header.nxyzi[d]));
    return f;
}

constexpr std::array<std::int32_t, 3> OUTSIDE = {-1, -1, -1};

template <typename real>
std::array<std::int32_t, 3> cell_of(const map_header& header, const axis_table& axes,
                                    const std::array<real, 3>& f) {
    std::array<std::int32_t, 3> index{};
    for (std::size_t d = 0; d < 3; ++d) {
        // Without divisions along a direction the grid has no geometry there: nothing is inside.
        if (header.nxyzi[d] == 0) return OUTSIDE;
        const double position = static_cast<double>(header.nxyzi[d]) * f[axes[d]] -
                                static_cast<double>(header.nxyzo[d]);
        // A point a hair outside a face of the map (the cosine of a right angle is -5.1e-12 with
        // the program's radian constant) belongs to the grid cell at that face. A coordinate
        // that is not finite lies outside.
        const double last = static_cast<double>(header.nxyzt[d]) - 1.0;
        if (header.nxyzt[d] < 2 || !in_grid_cells(position, last)) return OUTSIDE;
        index[d] = static_cast<std::int32_t>(grid_cell_index(position, last));
    }
    return index;
}

} // namespace

std::array<float, 3> grid_to_fractional(const map_header& header, std::int32_t i, std::int32_t j,
                                        std::int32_t k) {
    return fractional_of(header, axes_of(header), {i, j, k});
}

std::array<std::int32_t, 3> locate_grid_cell(const map_header& header, float fx, float fy,
                                             float fz) {
    return cell_of(header, axes_of(header), std::array<float, 3>{fx, fy, fz});
}

namespace {

// The density at fractional coordinates f (by cell axis): the cell search, then the weights from
// the fractional coordinates of the cell's planes, held as `real` like f.
template <typename real>
double interpolate_at(const map_header& header, const std::vector<map_section>& sections,
                      const std::array<real, 3>& f) {
    const axis_table axes = axes_of(header);
    const std::array<std::int32_t, 3> cell = cell_of(header, axes, f);
    if (cell[0] < 0) return 0.0;

    // The cell lies inside the map, so all eight corners are map points; the map reader makes
    // every section hold at least nxyzt[0] * nxyzt[1] values. Checked again here at little cost.
    const std::size_t k = static_cast<std::size_t>(cell[2]);
    const std::size_t across = static_cast<std::size_t>(header.nxyzt[0]);
    const std::size_t at =
        static_cast<std::size_t>(cell[0]) + static_cast<std::size_t>(cell[1]) * across;
    if (k + 1 >= sections.size() || sections[k].values.size() <= at + across + 1 ||
        sections[k + 1].values.size() <= at + across + 1)
        return 0.0;
    const float* lower = sections[k].values.data() + at;
    const float* upper = sections[k + 1].values.data() + at;

    const std::array<real, 3> low = fractional_of<real>(header, axes, {cell[0], cell[1], cell[2]});
    const std::array<real, 3> high = fractional_of<real>(
        header, axes,
        {std::int64_t{cell[0]} + 1, std::int64_t{cell[1]} + 1, std::int64_t{cell[2]} + 1});
    auto weight = [&](std::size_t d) {
        const std::size_t axis = axes[d];
        return (static_cast<double>(f[axis]) - low[axis]) /
               (static_cast<double>(high[axis]) - low[axis]);
    };
    return trilinear(lower, upper, across, weight(0), weight(1), weight(2));
}

} // namespace

double interpolate_density(const cell_matrices& matrices, const map_header& header,
                           const std::vector<map_section>& sections, float x, float y, float z) {
    return interpolate_at(header, sections, apply_matrix(matrices.to_fractional, x, y, z));
}

double interpolate_fractional(const map_header& header, const std::vector<map_section>& sections,
                              double fx, double fy, double fz) {
    return interpolate_at(header, sections, std::array<double, 3>{fx, fy, fz});
}

density_sampler::density_sampler(const cell_matrices& matrices, const map_header& header,
                                 const std::vector<map_section>& sections)
    : matrices_(matrices), header_(header), sections_(sections) {
    const axis_table axes = axes_of(header);
    for (std::size_t d = 0; d < 3; ++d)
        if (header.nxyzi[d] == 0 || header.nxyzt[d] < 2) return; // nothing inside
    const auto across = static_cast<std::size_t>(header.nxyzt[0]);
    const auto down = static_cast<std::size_t>(header.nxyzt[1]);
    const auto count = static_cast<std::size_t>(header.nxyzt[2]);
    // The map reader makes every section whole; a map put together otherwise gets the checks of
    // interpolate_density at every point.
    bool whole = sections.size() == count;
    for (const map_section& section : sections)
        if (section.values.size() / across < down) whole = false;
    if (!whole) {
        mode_ = kind::general;
        return;
    }

    for (std::size_t d = 0; d < 3; ++d) {
        const std::size_t axis = axes[d];
        for (std::size_t e = 0; e < 3; ++e)
            to_fractional_[d][e] = matrices.to_fractional[3 * axis + e];
        divisions_[d] = static_cast<double>(header.nxyzi[d]);
        origin_[d] = static_cast<double>(header.nxyzo[d]);
        last_[d] = static_cast<double>(header.nxyzt[d]) - 1.0;
        const auto points = static_cast<std::size_t>(header.nxyzt[d]);
        planes_[d].resize(points);
        for (std::size_t i = 0; i < points; ++i) {
            std::array<std::int64_t, 3> index{};
            index[d] = static_cast<std::int64_t>(i);
            planes_[d][i] = fractional_of(header, axes, index)[axis];
        }
        spacings_[d].resize(points - 1);
        for (std::size_t i = 0; i + 1 < points; ++i)
            spacings_[d][i] = static_cast<double>(planes_[d][i + 1]) - planes_[d][i];
    }
    across_ = across;
    section_values_.reserve(count);
    for (const map_section& section : sections) section_values_.push_back(section.values.data());
    mode_ = kind::tables;
}

double density_sampler::at_without_tables(float x, float y, float z) const {
    if (mode_ == kind::nothing_inside) return 0.0;
    return interpolate_density(matrices_, header_, sections_, x, y, z);
}

cartesian_box cartesian_bounds(const unit_cell& cell, const cell_matrices& matrices,
                               const map_header& header) {
    const axis_table axes = axes_of(header);
    cartesian_box box;
    box.xmin = box.ymin = box.zmin = 1.0e7f;
    box.xmax = box.ymax = box.zmax = -1.0e7f;
    const std::array<std::int64_t, 3> last = {std::int64_t{header.nxyzt[0]} - 1,
                                              std::int64_t{header.nxyzt[1]} - 1,
                                              std::int64_t{header.nxyzt[2]} - 1};
    for (std::int64_t kc = 0; kc < 2; ++kc)
        for (std::int64_t jc = 0; jc < 2; ++jc)
            for (std::int64_t ic = 0; ic < 2; ++ic) {
                const auto f =
                    fractional_of(header, axes, {ic * last[0], jc * last[1], kc * last[2]});
                const auto p = apply_matrix(matrices.to_cartesian, f[0], f[1], f[2]);
                if (p[0] < box.xmin) box.xmin = p[0];
                if (p[0] > box.xmax) box.xmax = p[0];
                if (p[1] < box.ymin) box.ymin = p[1];
                if (p[1] > box.ymax) box.ymax = p[1];
                if (p[2] < box.zmin) box.zmin = p[2];
                if (p[2] > box.zmax) box.zmax = p[2];
            }
    box.xstep = static_cast<float>(static_cast<double>(cell.a) / header.nxyzi[0]);
    box.ystep = static_cast<float>(static_cast<double>(cell.b) / header.nxyzi[1]);
    box.zstep = static_cast<float>(static_cast<double>(cell.c) / header.nxyzi[2]);
    return box;
}

} // namespace peld
