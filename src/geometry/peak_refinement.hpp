#pragma once
// The density between the grid points around a maximum or minimum of a map, and the refined
// extremum: the one that Newton's method reaches from the grid point on that density.
//
// A Fourier map is a finite Fourier series sampled on a grid, and the series is what lies
// between the points. Where the map, with its space group, fills the whole cell, that series is
// the trigonometric interpolant of the cell's grid: its coefficients are the grid's discrete
// Fourier transform. Its values at the grid points and half-way between them (eight grids, each an
// inverse transform of the coefficients shifted by half a step, made only around the points
// refined) sample it twice as finely as it varies, and a 20-point Kaiser-windowed sinc over those
// samples gives it to within 2e-8 of its largest value. Where the map does not fill the cell, only
// its own points (and those that the symmetry brings onto them) are known: a Kaiser-windowed sinc
// over the grid points, 10 along a direction where 6 or more are known on each side, 8 or 6 where 5
// or 4 are, and the polynomial through the 3, 5 or 7 points where only 1, 2 or 3 are.
#include "geometry/cell_expansion.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace peld {

// Samples of the density around a grid point: (2 half[d] + 1) along each grid direction d,
// `per_step` to a grid step (1: the grid points; 2: the points half-way between them too), the
// centre at the middle. values[a + n0 (b + n1 c)] is the sample at (a, b, c), less `level`.
struct density_block {
    std::array<std::int32_t, 3> half{};
    std::int32_t per_step = 1;
    bool series = false;       // samples of the whole cell's series, twice to a step
    double level = 0;          // added back to every interpolated value
    std::vector<float> values; // as the map's own values are
};

// A refined extremum: its offset from the grid point in grid steps along each direction (each
// within [-1, 1]), and the density there.
struct refined_extremum {
    std::array<double, 3> offset{};
    double height = 0;
};

// Newton's method on the density of `block` from its centre, whose value is `centre` (the grid
// point's own value), towards a maximum (or a minimum): a step is taken only when it raises
// (lowers) the density, so the height is never below (above) the grid point's value.
refined_extremum refine_extremum(const density_block& block, double centre, bool maximum);

// The series of a whole cell's grid (the map filled by its symmetry), from whose Fourier
// coefficients the samples around any grid points are made.
class cell_series {
  public:
    explicit cell_series(const expanded_cell& cell);

    // The blocks of the series around grid points of the period (grid indices in [0, size)),
    // samples twice to a step, SERIES_HALF on each side.
    std::vector<density_block> blocks(const std::vector<std::array<std::int64_t, 3>>& at) const;

    static constexpr std::int32_t SERIES_HALF = 12;

  private:
    const expanded_cell& cell_;
    double mean_ = 0;
};

} // namespace peld
