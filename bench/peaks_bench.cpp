// Times find_peaks alone (the statistics, the search, the refinement of every candidate, the
// merging) on a map built in memory: N x N x N points over one whole period of a triclinic P 1
// cell (a = 19.1, b = 20.3, c = 21.7 A; alpha 78, beta 84, gamma 69), the sum of `count` Gaussian
// peaks (sigma 0.35 A, heights 8 to 15) at places spread evenly over the cell, less its mean, so
// that every peak is a grid maximum above the threshold (half a sigma): `count` candidates, each
// refined on the series of the whole cell's grid. Reports the median of the runs and the number of
// peaks listed, which is the number of candidates (P 1 merges no two).
//
//   peaks_bench [N [count [runs]]]      (192, 500 and 5 by default)
#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 192;
    const int count = argc > 2 ? std::atoi(argv[2]) : 500;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (n < 8 || n > 512 || count < 1) {
        std::fprintf(stderr, "usage: peaks_bench [N (8 to 512) [count [runs]]]\n");
        return 2;
    }
    peld::crystal_model crystal;
    crystal.cell = {19.1f, 20.3f, 21.7f, 78.0f, 84.0f, 69.0f};
    const peld::cell_matrices matrices = peld::build_cell_matrices(crystal.cell);

    // The places: the points of a lattice of side `per_edge` (the cube root of count, rounded
    // up), each moved by up to a fifth of the lattice's spacing, so that no two peaks overlap.
    int per_edge = 1;
    while (per_edge * per_edge * per_edge < count) ++per_edge;
    std::vector<std::array<double, 3>> places;
    for (int p = 0; p < count; ++p) {
        const int cell_index[3] = {p % per_edge, (p / per_edge) % per_edge,
                                   p / (per_edge * per_edge)};
        std::array<double, 3> x{};
        for (int a = 0; a < 3; ++a) {
            const double jitter = std::fmod((p + 1) * (0.7548776662 + 0.1849 * a), 1.0) - 0.5;
            x[a] = (cell_index[a] + 0.5 + 0.4 * jitter) / per_edge;
        }
        places.push_back(x);
    }
    const double sigma = 0.35;
    const double reach = 3.5 * sigma;
    std::vector<double> rho(static_cast<std::size_t>(n) * n * n, 0.0);
    const auto& m = matrices.to_cartesian;
    const double step[3] = {19.1 / n, 20.3 / n, 21.7 / n};
    for (int p = 0; p < count; ++p) {
        const double height = 8 + 7 * std::fmod(p * 0.618034, 1.0);
        // Grid points within reach of the peak along each axis (the cell is not far from
        // orthogonal, so twice the reach in fractions covers the sphere).
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = static_cast<int>(std::floor((places[p][a] * n) - 2 * reach / step[a]));
            hi[a] = static_cast<int>(std::ceil((places[p][a] * n) + 2 * reach / step[a]));
        }
        for (int k = lo[2]; k <= hi[2]; ++k)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    const double d[3] = {double(i) / n - places[p][0], double(j) / n - places[p][1],
                                         double(k) / n - places[p][2]};
                    const double x = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
                    const double y = m[4] * d[1] + m[5] * d[2];
                    const double z = m[8] * d[2];
                    const double r2 = x * x + y * y + z * z;
                    if (r2 > reach * reach) continue;
                    const auto at = static_cast<std::size_t>(((i % n) + n) % n) +
                                    static_cast<std::size_t>(n) *
                                        (static_cast<std::size_t>(((j % n) + n) % n) +
                                         static_cast<std::size_t>(n) *
                                             static_cast<std::size_t>(((k % n) + n) % n));
                    rho[at] += height * std::exp(-r2 / (2 * sigma * sigma));
                }
    }
    double mean = 0;
    for (const double v : rho) mean += v;
    mean /= static_cast<double>(rho.size());

    peld::fourier_map map;
    map.header.maptyp = "FCLC";
    map.header.nxyzi = {n, n, n};
    map.header.nxyzt = {n, n, n};
    map.header.nxyzo = {0, 0, 0};
    map.header.msect = 3;
    map.header.axes = peld::axes_of_msect(3).value_or(peld::map_axes{});
    map.header.nrho = n * n;
    for (int k = 0; k < n; ++k) {
        peld::map_section section;
        section.values.resize(static_cast<std::size_t>(n) * n);
        for (std::size_t q = 0; q < section.values.size(); ++q)
            section.values[q] =
                static_cast<float>(rho[q + static_cast<std::size_t>(k) * n * n] - mean);
        map.sections.push_back(std::move(section));
    }

    peld::peak_options options;
    options.npeaks = count;
    options.sigma = 0.5;
    std::vector<double> seconds;
    std::size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<peld::map_peak> peaks =
            peld::find_peaks(map, crystal, matrices, {peld::IDENTITY_OP}, options);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        listed = peaks.size();
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("find_peaks %d^3 whole cell, %d peaks put, %zu listed: median %.3f s of %d runs "
                "(target under 2 s: %s)\n",
                n, count, listed, median, runs, median < 2 ? "met" : "MISSED");
    return 0;
}
