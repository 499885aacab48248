#pragma once
// The map's grid laid along the cell axes: grid indices to fractional coordinates and back,
// trilinear interpolation of the density at a Cartesian point, and the Cartesian box of the map.
// The header's axes say which cell axis each grid direction (across, down, section) follows.
#include "geometry/cell_matrices.hpp"
#include "geometry/map_grid.hpp"
#include "model/fourier_map.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace peld {

struct cartesian_box {
    float xmin = 0, xstep = 0, xmax = 0;
    float ymin = 0, ystep = 0, ymax = 0;
    float zmin = 0, zstep = 0, zmax = 0;
};

// Fractional coordinates (fx, fy, fz) of grid point (i, j, k); any indices are accepted.
std::array<float, 3> grid_to_fractional(const map_header& header, std::int32_t i, std::int32_t j,
                                        std::int32_t k);

// How far, in grid steps, a point may lie beyond a face of the map and still take the values of
// the face's grid cell.
inline constexpr double GRID_EDGE_TOLERANCE = 1e-4;

// Whether a grid position (nxyzi f - nxyzo along one direction) lies in a grid cell of a
// direction whose last plane is at `last` (nxyzt - 1, at least 1), the tolerance included.
// False for NaN.
inline bool in_grid_cells(double position, double last) {
    return position >= -GRID_EDGE_TOLERANCE && position <= last + GRID_EDGE_TOLERANCE;
}

// The lower grid index of the cell that holds a position `in_grid_cells`: 0 below the first
// plane, last - 1 on or beyond the last (as a double; the truncation of a position within
// [0, last) is its floor).
inline double grid_cell_index(double position, double last) {
    return position < 0.0 ? 0.0 : position >= last ? last - 1.0 : position;
}

// The lower corner (i, j, k) of the grid cell holding the point, or -1 three times when that cell
// is not wholly inside the map. A point on a grid plane belongs to the cell above, but a point on
// the map's last plane, or up to GRID_EDGE_TOLERANCE steps beyond a face, to the cell at the face;
// its weights are those of its own position. A coordinate that is not finite, or a direction with
// an nxyzi of 0, counts as outside.
std::array<std::int32_t, 3> locate_grid_cell(const map_header& header, float fx, float fy,
                                             float fz);

// The density at a Cartesian point by trilinear interpolation; exactly 0 outside the map.
double interpolate_density(const cell_matrices& matrices, const map_header& header,
                           const std::vector<map_section>& sections, float x, float y, float z);

// The density at fractional coordinates given in double, with the cell search, the weights and
// the rules at the faces of interpolate_density, and no Cartesian step: the planes of the grid
// cell are held in double too. Exactly 0 outside the map, as there.
double interpolate_fractional(const map_header& header, const std::vector<map_section>& sections,
                              double fx, double fy, double fz);
// The same on the grid of the map's header (grid_of(header)) worked out once for many points.
double interpolate_fractional(const map_grid& grid, const std::vector<map_section>& sections,
                              const fractional& f);

// interpolate_density for many points of one map, with the same steps in the same order, so
// the same bits: what depends only on the header is worked out once (the axis table, the
// fractional coordinate of every grid plane and the distance to the next), and a point outside
// the map stops at the first direction that puts it outside. The map must outlive it.
// The interpolation inside one grid cell, from its corners in the lower and upper section (the
// values at `lower`, `lower + 1`, `lower + across` and `lower + across + 1`, and so in `upper`) and
// the weights along the three grid directions: along the section direction first, then down,
// then across. w_down, the corner c[1][0] and c0 are rounded to float, as the format's own
// program held them; everything else stays double.
inline double trilinear(const float* lower, const float* upper, std::size_t across, double w_across,
                        double w_down_exact, double w_section) {
    const float w_down = static_cast<float>(w_down_exact);
    auto along_section = [&](std::size_t offset) {
        const double first = lower[offset];
        return first + w_section * (static_cast<double>(upper[offset]) - first);
    };
    const double c00 = along_section(0);
    const double c01 = along_section(across);
    const float c10 = static_cast<float>(along_section(1));
    const double c11 = along_section(across + 1);

    const float c0 = static_cast<float>(c00 + w_down * (c01 - c00));
    const double c1 = c10 + w_down * (c11 - c10);
    return c0 + w_across * (c1 - c0);
}

class density_sampler {
  public:
    density_sampler(const cell_matrices& matrices, const map_header& header,
                    const std::vector<map_section>& sections);
    // For a map whose sections are read as the sampling reaches them: every section that the
    // header counts is in the file with all its points (as the map reader's checks make it), and
    // each line is given a table of the sections held for it (line_through's `sections`).
    density_sampler(const cell_matrices& matrices, const map_header& header);

    double at(float x, float y, float z) const {
        if (mode_ != kind::tables) return at_without_tables(x, y, z);
        const double dx = x, dy = y, dz = z;
        return from_fractional([&](std::size_t d) {
            const double* m = to_fractional_[d].data();
            return static_cast<float>(m[0] * dx + m[1] * dy + m[2] * dz);
        });
    }

    // The points of a line parallel to Cartesian axis AXIS (0 x, 1 y, 2 z): the products of the
    // matrix with the two coordinates that stay fixed are taken once for the line. The sums keep
    // their order, (m0 x + m1 y) + m2 z, so the bits are those of at().
    // The values of section k are sections[k]; only those of the sections that the line's
    // points reach are read (null: the sampler's own table, of the sections it was given).
    template <std::size_t AXIS>
    struct line {
        std::array<float, 3> point;                     // the fixed coordinates (AXIS's unused)
        std::array<std::array<double, 3>, 3> product{}; // by grid direction and coordinate
        const float* const* sections = nullptr;
    };

    template <std::size_t AXIS>
    line<AXIS> line_through(float x, float y, float z,
                            const float* const* sections = nullptr) const {
        line<AXIS> l{{x, y, z}, {}, sections ? sections : section_values_.data()};
        for (std::size_t d = 0; d < 3; ++d)
            for (std::size_t e = 0; e < 3; ++e)
                l.product[d][e] = to_fractional_[d][e] * static_cast<double>(l.point[e]);
        return l;
    }

    template <std::size_t AXIS>
    double at(const line<AXIS>& l, float t) const {
        if (mode_ != kind::tables) {
            std::array<float, 3> p = l.point;
            p[AXIS] = t;
            return at_without_tables(p[0], p[1], p[2]);
        }
        const double dt = t;
        return from_fractional(
            [&](std::size_t d) {
                std::array<double, 3> term = l.product[d];
                term[AXIS] = to_fractional_[d][AXIS] * dt;
                return static_cast<float>(term[0] + term[1] + term[2]);
            },
            l.sections);
    }

    // at(l, t) for `count` points t = start, start + step, ... (a running sum in float), into
    // `out`; returns the sum after the last point, where the next stretch of the line starts.
    // Out of line, so that its sums stay in registers whatever the caller calls around it.
    template <std::size_t AXIS>
    float along(const line<AXIS>& l, float start, float step, std::size_t count, double* out) const;

    // Whether every point of a plane of constant Cartesian z reaches the same two sections, or
    // none: the sections follow the cell axis c, whose fractional coordinate depends on z alone
    // (or the map has no grid cell to sample). Then a line parallel to x or y at that z reads
    // only the sections that plane_sections(z) names.
    bool samples_by_plane() const { return by_plane_; }

    // The lower of the two sections that the points of the plane at z reach (the other is the
    // next), or -1 where none of them lies in the map; for a sampler that samples_by_plane().
    // The section direction's coordinate of a point on a line parallel to x or y is
    // float((0 t + 0 u) + m z), that is float(m z) but for the sign of a zero, which gives the
    // same grid cell; a t or u that is not finite makes it NaN, outside the map.
    std::int64_t plane_sections(float z) const {
        if (mode_ != kind::tables) return -1;
        return cell_along(2, static_cast<float>(to_fractional_[2][2] * static_cast<double>(z)));
    }

  private:
    double at_without_tables(float x, float y, float z) const;

    // The lower grid index of the cell along direction d that holds fractional coordinate f, or
    // -1 where f lies outside the map. floor(position) lies in [0, nxyzt - 1) exactly when
    // position does; NaN in neither.
    std::int64_t cell_along(std::size_t d, float f) const {
        const double position = divisions_[d] * f - origin_[d];
        if (!in_grid_cells(position, last_[d])) return -1;
        return static_cast<std::int32_t>(grid_cell_index(position, last_[d]));
    }

    // The density at the point whose fractional coordinate along grid direction d is
    // fraction(d), asked for one direction at a time so that a point outside stops early.
    template <typename fraction_along>
    double from_fractional(const fraction_along& fraction,
                           const float* const* sections = nullptr) const {
        std::array<float, 3> f{}; // by grid direction
        std::array<std::size_t, 3> cell{};
        for (std::size_t d = 0; d < 3; ++d) {
            f[d] = fraction(d);
            const std::int64_t index = cell_along(d, f[d]);
            if (index < 0) return 0.0;
            cell[d] = static_cast<std::size_t>(index);
        }
        return in_cell(f, cell, sections ? sections : section_values_.data());
    }

    // The interpolation inside the grid cell whose lower corner is `cell`.
    double in_cell(const std::array<float, 3>& f, const std::array<std::size_t, 3>& cell,
                   const float* const* sections) const {
        const std::size_t across = across_;
        const std::size_t at = cell[0] + cell[1] * across;
        const float* lower = sections[cell[2]] + at;
        const float* upper = sections[cell[2] + 1] + at;

        auto weight = [&](std::size_t d) {
            return (static_cast<double>(f[d]) - planes_[d][cell[d]]) / spacings_[d][cell[d]];
        };
        return trilinear(lower, upper, across, weight(0), weight(1), weight(2));
    }

    // nothing_inside: a direction without divisions or without a cell; general: sections shorter
    // than the header says, left to interpolate_density's own checks.
    enum class kind { nothing_inside, general, tables };

    // The tables of a map's grid, when it has a cell to sample.
    void lay_out(const cell_matrices& matrices, const map_grid& grid);

    const cell_matrices matrices_;
    const map_header& header_;
    const std::vector<map_section>* sections_ = nullptr; // none for a map read as it is sampled
    kind mode_ = kind::nothing_inside;
    bool by_plane_ = true;
    // By grid direction: the row of the fractional matrix for the cell axis it follows,
    // nxyzi, nxyzo and nxyzt - 1 as doubles, the fractional coordinate of each grid plane and
    // the double difference to the next plane's.
    std::array<std::array<double, 3>, 3> to_fractional_{};
    std::array<double, 3> divisions_{}, origin_{}, last_{};
    std::array<std::vector<float>, 3> planes_;
    std::array<std::vector<double>, 3> spacings_;
    std::size_t across_ = 0;
    std::vector<const float*> section_values_; // null for a map read as it is sampled
};

// The Cartesian box around the map's eight corners, and the sampling steps: each cell edge over
// the divisions of the grid direction with the same index.
cartesian_box cartesian_bounds(const unit_cell& cell, const cell_matrices& matrices,
                               const map_header& header);

} // namespace peld
