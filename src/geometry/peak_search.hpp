#pragma once
// What a difference map is read for: its peaks (maxima) and holes (minima) with where each lies,
// which atom is near and how many equivalent positions the space group makes of it. The peak table,
// the HTML report and the Python module all take their numbers from here, so they agree.
#include "geometry/cell_matrices.hpp"
#include "geometry/map_statistics.hpp"
#include "geometry/positions.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "model/options.hpp"
#include "model/symmetry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peld {

// Peaks that a space-group operation (other than the identity) brings within this distance of
// one another are one peak; so are images of an atom within it for the multiplicity.
inline constexpr double EQUIVALENT_PEAK_DISTANCE = 0.2; // Angstrom
// A peak closer than this to an atom is that atom's own density.
inline constexpr double AT_ATOM_DISTANCE = 0.5; // Angstrom

// A maximum counts when its grid value is at least `maxima`, a minimum when at most `minima`.
struct peak_thresholds {
    double maxima = 0, minima = 0;
};

// mean + sigma rms and mean - sigma rms.
peak_thresholds thresholds_of(const map_statistics& statistics, double sigma);

// Holes are searched in difference maps only (DELF, NFDF); in other maps a minimum is no finding.
bool searches_minima(const map_header& header);

enum class peak_sign { maximum, minimum };

// The atom of the phase nearest to a peak, over every image that the space group's operations
// and the lattice translations make of it.
struct nearest_atom {
    std::int32_t index = 0; // in crystal_model::atoms
    std::string label;      // the atom's label up to a NUL, without the blanks around it
    double distance = 0;    // Angstrom
};

struct map_peak {
    std::int32_t number = 0; // 1, 2, ... in the order of the list
    peak_sign sign = peak_sign::maximum;
    double height = 0; // refined density; a hole's lies below the mean (negative in a DELF map)
    double sigmas = 0; // (height - mean) / rms, so a hole's is negative
    fractional frac{}; // fractional x, y, z where the map holds the peak
    cartesian cart{};  // the same in Angstrom, from the cell's matrix
    std::array<std::int32_t, 3> grid{}; // the grid point refined (across, down, section)
    std::optional<nearest_atom> atom;   // nothing when the phase has no atoms
    std::int32_t multiplicity = 1; // equivalent positions in one unit cell (the site multiplicity)
    bool at_atom = false;          // closer than AT_ATOM_DISTANCE to an atom
};

// The peaks of the map: at most options.npeaks maxima, highest first, then (for a difference
// map) at most options.npeaks minima, deepest first.
//
// A grid point is a maximum when its value is at least the threshold, at least that of each of
// its 26 neighbours and greater than that of each neighbour before it in the order of the grid
// (section, row, column, by the map's indices brought into the cell), all of which must be known:
// a neighbour is known when it lies in the map, or when an image of it under one of `ops` and a
// lattice translation is a grid point of the map, whose place in the order it then takes. So a
// flat top of equal points is one maximum. A minimum is the same with the order of the values
// reversed. A map of one value has none. Of the maxima (and of the minima) the 4 npeaks + 64 of
// highest (lowest) grid value are refined, more when merging leaves fewer than npeaks, and of
// grid points that `ops` relate the first in the map. Each is refined on the Fourier series that
// the map samples (peak_refinement.hpp: the series of the whole cell's grid where the map with
// `ops` fills the cell, a windowed sinc over the map's points elsewhere), then placed at the mean
// of the images of its position within EQUIVALENT_PEAK_DISTANCE, so that a peak on a symmetry
// element sits on it, and listed at the image of that position that the map's region holds
// nearest to its first point (the position itself when the region holds none).
// Peaks related by an operation and a lattice translation within EQUIVALENT_PEAK_DISTANCE, or
// by a lattice translation alone at the same grid point, are listed once. `ops` starts with the
// identity; with the identity alone, or none (no symmetry known), only lattice translations
// relate points.
// A map with a direction of no divisions (nxyzi of 0 or less) has no positions, so no peaks.
std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options);

// The same, with the map's statistics already worked out by statistics_of.
std::vector<map_peak> find_peaks(const fourier_map& map, const crystal_model& crystal,
                                 const cell_matrices& matrices, const std::vector<symmetry_op>& ops,
                                 const peak_options& options, const map_statistics& statistics);

} // namespace peld
