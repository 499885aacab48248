#pragma once
// The statistics of a map's values: the numbers the peak table, the report (its summary, its
// contour levels and its 3D view) and the Python module give, and the thresholds of the peak
// search. The CCP4 header's are the same sums over the values as that file stores them.
#include "model/fourier_map.hpp"

#include <array>
#include <cstdint>

namespace peld {

// Over the map's distinct grid points. A map of nxyzi + 1 points along a direction carries its
// first plane again one cell further on; such a repeated point counts once, and so does any
// point of a map that covers more than a cell. Without points, everything is 0.
struct map_statistics {
    std::int64_t count = 0; // distinct points
    double minimum = 0, maximum = 0, mean = 0;
    double rms = 0; // root-mean-square deviation from the mean: the map's sigma
};

map_statistics statistics_of(const fourier_map& map);

// The distinct points along each grid direction: nxyzt, but at most nxyzi where nxyzi is
// positive.
std::array<std::int32_t, 3> distinct_points(const map_header& header);

} // namespace peld
