#pragma once
// Where a peak sits: its position brought into the cell, onto the symmetry element it lies on
// and into the map's region; the number of its equivalent positions in the cell; and the atom
// nearest to it over every site of every atom in the cell.
#include "geometry/cell_bins.hpp"
#include "geometry/crystal_metric.hpp"
#include "geometry/map_grid.hpp"
#include "geometry/peak_search.hpp"
#include "geometry/positions.hpp"
#include "geometry/symmetry_images.hpp"
#include "model/crystal_model.hpp"
#include "model/symmetry.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace peld {

// A fractional position brought into the cell, each coordinate in [0, 1).
fractional reduced_to_cell(const std::array<double, 3>& x);

// The images of a position in one cell, those within EQUIVALENT_PEAK_DISTANCE of each other
// counting once.
std::int32_t multiplicity_of(const fractional& position, const std::vector<symmetry_op>& ops,
                             const crystal_metric& metric);

// A peak on a symmetry element placed on it.
fractional on_its_site(const fractional& position, const std::vector<symmetry_op>& ops,
                       const crystal_metric& metric);

// The fractional range of the map along each cell axis, its first point and its last.
struct map_region {
    fractional first{}, last{};
};

map_region region_of(const map_grid& grid);

// The image of a position that the map's region holds nearest to the map's first point.
fractional in_the_map(const fractional& position, const std::vector<symmetry_op>& group,
                      const crystal_metric& metric, const map_region& region);

// Every site of every atom in the cell, binned, for the nearest one to a peak: the bins are
// searched shell by shell outwards until no unsearched one can hold anything nearer.
class atom_images {
  public:
    atom_images(const crystal_model& crystal, const std::vector<symmetry_op>& ops,
                const crystal_metric& metric, const cell_matrices& matrices);

    // The nearest site of an atom to the position; nothing when the phase has no atoms.
    std::optional<nearest_atom> nearest(const fractional& position) const;

  private:
    static std::pair<std::size_t, std::size_t> order(const symmetry_image& image) {
        return {image.atom, image.op};
    }

    // Bins of about one image each: the cube root of the cell's volume over the images.
    static double bin_reach(std::size_t images, const cell_matrices& matrices) {
        const matrix3& m = matrices.to_cartesian; // upper triangular: the volume is its diagonal
        const double volume = std::fabs(double{m[0]} * m[4] * m[8]);
        const double count = static_cast<double>(images);
        return count > 0.0 ? std::cbrt(volume / count) : 1.0;
    }

    const crystal_model& crystal_;
    const crystal_metric& metric_;
    std::vector<symmetry_image> images_;
    cell_bins bins_;
};

} // namespace peld
