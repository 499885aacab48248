/*
 * Reduces a map to its count, extremes, mean and rms, with repeated grid points left out. The grid
 * is checked first, and an unusable one returns the zeroed result before any value is read. The
 * rows then feed one exact pass, or two ordered passes when the exact sums report a value that is
 * not finite.
 */
#include "geometry/map_statistics.hpp"

#include "geometry/map_grid.hpp"
#include "geometry/value_statistics.hpp"

#include <algorithm>
#include <span>

namespace peld {

std::array<std::int32_t, 3> distinct_points(const map_header& header) {
    std::array<std::int32_t, 3> n = header.nxyzt;
    for (std::size_t d = 0; d < 3; ++d)
        if (header.nxyzi[d] > 0) n[d] = std::min(n[d], header.nxyzi[d]);
    return n;
}

map_statistics statistics_of(const fourier_map& map) {
    const map_grid grid = grid_of(map.header, map.sections);
    map_statistics s;
    if (!grid.usable) return s;
    const std::array<std::int32_t, 3> n = distinct_points(map.header);
    // The first factor is widened so that the whole product is taken in 64 bits.
    s.count = std::int64_t{n[0]} * n[1] * n[2];
    // Row by row over the distinct points: exact sums, or running ones for a map with an
    // infinity or a NaN (value_statistics.hpp).
    const auto each_row = [&](const auto& visit) {
        // Rows are n[0] long but start points[0] apart: with 101 stored and 100 distinct, row 1
        // starts at value 101.
        for (std::int64_t k = 0; k < n[2]; ++k)
            for (std::int64_t j = 0; j < n[1]; ++j)
                visit(std::span<const float>(grid.sections[static_cast<std::size_t>(k)] +
                                                 j * grid.points[0],
                                             static_cast<std::size_t>(n[0])));
    };
    exact_value_sums exact;
    each_row([&exact](std::span<const float> row) { exact.add(row); });
    value_statistics<double> v;
    if (exact.finite()) {
        v = exact.rounded_to_double();
    } else {
        ordered_value_sums ordered;
        each_row([&ordered](std::span<const float> row) { ordered.add_values(row); });
        // The squares are taken about the finished mean, hence a second pass over the rows.
        const double mean = ordered.mean();
        each_row([&ordered, mean](std::span<const float> row) { ordered.add_squares(row, mean); });
        v = ordered.statistics();
    }
    s.minimum = v.minimum;
    s.maximum = v.maximum;
    s.mean = v.mean;
    s.rms = v.rms;
    return s;
}

} // namespace peld
