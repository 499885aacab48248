#pragma once
// The Cartesian grid that the Marching Cubes and XD writers sample: as many steps along each axis
// as it takes to cover the map's box, without a point for the far end.
#include "geometry/cell_matrices.hpp"
#include "geometry/grid.hpp"
#include "model/fatal.hpp"
#include "writers/output/piece_writers.hpp"
#include "writers/section_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace peld {

inline constexpr std::string_view GRID_TOO_LARGE_MESSAGE = "Error: resampled grid is too large.\n";

struct grid_counts {
    std::int32_t nx = 0, ny = 0, nz = 0;
};

// The ceiling of extent / step along each axis, in double and without tolerance, so an extent a
// hair above k steps gives k + 1. A count of 0 or less stands: it means no points along that axis.
// A count that is not a 32-bit number, or a grid of more than 2^31 - 1 points, is refused.
inline grid_counts resampled_grid_counts(const cartesian_box& box) {
    auto count = [](float min, float max, float step) {
        const double steps = std::ceil((static_cast<double>(max) - static_cast<double>(min)) /
                                       static_cast<double>(step));
        constexpr double lowest = std::numeric_limits<std::int32_t>::min();
        constexpr double highest = std::numeric_limits<std::int32_t>::max();
        if (!(steps >= lowest && steps <= highest))
            fail_on_stderr(std::string(GRID_TOO_LARGE_MESSAGE));
        return static_cast<std::int32_t>(steps);
    };
    const grid_counts n{count(box.xmin, box.xmax, box.xstep), count(box.ymin, box.ymax, box.ystep),
                        count(box.zmin, box.zmax, box.zstep)};
    if (n.nx > 0 && n.ny > 0 && n.nz > 0) {
        constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
        const std::int64_t plane = std::int64_t{n.nx} * n.ny;
        if (plane > most || plane * n.nz > most)
            fail_on_stderr(std::string(GRID_TOO_LARGE_MESSAGE));
    }
    return n;
}

struct resampled_grid {
    cartesian_box box;
    grid_counts n;
};

// A resampled grid samples the map about as finely as the map's own grid: the steps are the
// cell edges over the divisions, so an orthogonal cell gives about one point for each of the
// map's, whichever axes its directions follow, and an oblique one a few times that. A grid of
// more than RESAMPLE_FACTOR times the map's points (and more than RESAMPLE_FLOOR, for a map of a
// few points in an oblique cell) comes from a header whose counts or divisions its sections do
// not bear out: every value beyond the map would be 0, and the file would take its time and its
// disk on the header's word. It is refused.
inline constexpr double RESAMPLE_FACTOR = 64;
inline constexpr double RESAMPLE_FLOOR = 65536;

// The points that the map's sections hold: none without a section or a row, whatever the
// header says of the others; in double, as a map built in memory may claim any counts. A
// streamed map holds every section that its header counts: the reader checked them against the
// file.
inline double held_points(const fourier_map& map) {
    const map_header& h = map.header;
    const double counted = static_cast<double>(std::max(h.nxyzt[2], 0));
    const double sections =
        map.stream ? counted : std::min(counted, static_cast<double>(map.sections.size()));
    return static_cast<double>(std::max(h.nxyzt[0], 0)) *
           static_cast<double>(std::max(h.nxyzt[1], 0)) * sections;
}

// The Cartesian box and the grid counts of both resampling writers; a grid that the map's
// points do not bear out ends the run with GRID_TOO_LARGE_MESSAGE, before anything is written.
inline resampled_grid lay_out_resampled_grid(const unit_cell& cell, const cell_matrices& matrices,
                                             const fourier_map& map) {
    const cartesian_box box = cartesian_bounds(cell, matrices, map.header);
    const grid_counts n = resampled_grid_counts(box);
    if (n.nx > 0 && n.ny > 0 && n.nz > 0) {
        const double points =
            static_cast<double>(n.nx) * static_cast<double>(n.ny) * static_cast<double>(n.nz);
        if (points > std::max(RESAMPLE_FLOOR, RESAMPLE_FACTOR * held_points(map)))
            fail_on_stderr(std::string(GRID_TOO_LARGE_MESSAGE));
    }
    return {box, n};
}

// The sampler of a map, held or streamed.
inline density_sampler sampler_of(const cell_matrices& matrices, const fourier_map& map) {
    return map.stream ? density_sampler(matrices, map.header)
                      : density_sampler(matrices, map.header, map.sections);
}

// The window on a streamed map's sections for the writers' threads (none for a held map).
inline std::optional<section_window> window_of(const fourier_map& map) {
    if (!map.stream) return std::nullopt;
    return std::optional<section_window>(
        std::in_place, *map.stream, static_cast<std::size_t>(std::max(map.header.nxyzt[2], 0)),
        static_cast<std::size_t>(std::max(map.header.nrho, 0)), writer_threads());
}

// The pieces of a resampled grid that wait in memory on the writer threads. A piece that starts
// a plane may wait for its sections to be read, and the writes want finished pieces ahead of
// them meanwhile: measured at 192^3 (orthogonal, 8 threads), the XD grid took 22.8 ms with 24,
// 28.6 ms with 10 (and 23.9 ms with 48); the Marching Cubes file 24.2 against 26.3 ms.
inline constexpr std::size_t PIECES_WAITING = 24;

// The writers sample a line of the grid a stretch of this many points at a time.
inline constexpr std::size_t STRETCH = 240;

// The points of the stretch that starts at point `first` of a line of `count` points.
inline std::size_t stretch_length(std::int64_t first, std::int32_t count) {
    const std::int64_t left = count - first;
    return left < static_cast<std::int64_t>(STRETCH) ? static_cast<std::size_t>(left) : STRETCH;
}

} // namespace peld
