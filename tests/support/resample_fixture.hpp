#pragma once
// Fixtures shared by the tests of the two resampling writers (Marching Cubes and XD).
#include "map_builder.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"

#include <cmath>
#include <optional>

namespace peld::test {

// The header and sections that reading the file built from `source` gives.
inline fourier_map map_from_spec(const map_spec& source) {
    fourier_map map;
    map.header.title = source.title;
    map.header.phase = source.phase;
    map.header.maptyp = source.maptyp;
    map.header.nxyzi = source.nxyzi;
    map.header.nxyzo = source.nxyzo;
    map.header.nxyzt = source.nxyzt;
    map.header.msect = source.msect;
    map.header.axes = axes_of_msect(source.msect).value_or(map_axes{});
    map.header.nrho = source.nrho >= 0 ? source.nrho : source.nxyzt[0] * source.nxyzt[1];
    for (const auto& values : source.sections) map.sections.push_back({values, {}});
    return map;
}

// A section-by-section table of values f(i, j, k).
template <class F>
std::vector<std::vector<float>> section_values(std::array<std::int32_t, 3> nxyzt, F f) {
    std::vector<std::vector<float>> sections;
    for (std::int32_t k = 0; k < nxyzt[2]; ++k) {
        std::vector<float> values;
        for (std::int32_t j = 0; j < nxyzt[1]; ++j)
            for (std::int32_t i = 0; i < nxyzt[0]; ++i) values.push_back(f(i, j, k));
        sections.push_back(values);
    }
    return sections;
}

inline crystal_model model_with_cell(float a, float b, float c, float alpha, float beta,
                                     float gamma) {
    crystal_model model;
    model.cell = {a, b, c, alpha, beta, gamma};
    return model;
}

inline void add_atom(crystal_model& model, std::string element, std::string label, float x, float y,
                     float z, float occupancy) {
    model.atoms.push_back({std::move(element), std::move(label), x, y, z, occupancy});
    model.natoms = static_cast<std::int32_t>(model.atoms.size());
}

// An orthogonal cell of 4 x 8 x 2 with a map of 4 x 3 x 3 points, nxyzi 4 along every axis
// (sampling steps 1, 2 and 0.5), value 100 k + 10 j + i + 0.25 at grid point (i, j, k).
//
// Worked by hand: cos(90 x 0.01745329252) = -e with e = 5.1034119672569625e-12, so the box is
// x from -5e (corner (0, 0.5, 0.5): 8 (-e) / 2 + 2 (-e) / 2) to 3, y from -e to 4, z from 0 to 1.
// The hair beyond 3 and 4 makes 4 and 3 steps, and z takes 2; the samples are x = -5e, 1, 2, 3,
// y = -e, 2, 4 and z = 0, 0.5. Those at -5e and -e lie a hair below the map (outside), those at
// x = 3 or y = 4 on its last plane (outside); the others are grid points, where the interpolation
// gives the value of the point itself: x 1 and 2 with y 2, in both z planes.
inline map_spec orthogonal_spec() {
    map_spec source;
    source.nxyzi = {4, 4, 4};
    source.nxyzt = {4, 3, 3};
    source.sections = section_values(source.nxyzt, [](int i, int j, int k) {
        return 100.0f * static_cast<float>(k) + 10.0f * static_cast<float>(j) +
               static_cast<float>(i) + 0.25f;
    });
    return source;
}

inline crystal_model orthogonal_model() {
    crystal_model model = model_with_cell(4, 8, 2, 90, 90, 90);
    add_atom(model, "O ", "O1         ", 0.125f, 0.25f, 0.5f, 0.5f);
    add_atom(model, "SI", "SI2ABCDEFGH", 0.0f, 0.5f, 0.25f, 1.0f);
    return model;
}

// The monoclinic cell of KRYPTONITE.EXP (beta 124.0869) and a map over a whole c, half of b and a
// whole a: nxyzi (4, 8, 4), 5 points each way, value 1 + 2 i + 3 j + 5 k. Trilinear interpolation
// reproduces a linear function, so inside the map the density at fractional (fx, fy, fz) is
// 1 + 8 fx + 24 fy + 20 fz.
inline constexpr double KRYPTONITE_A = 6.763493, KRYPTONITE_B = 13.803014, KRYPTONITE_C = 7.689354,
                        KRYPTONITE_BETA = 124.0869;

inline map_spec kryptonite_spec() {
    map_spec source;
    source.nxyzi = {4, 8, 4};
    source.nxyzt = {5, 5, 5};
    source.sections = section_values(source.nxyzt, [](int i, int j, int k) {
        return static_cast<float>(1 + 2 * i + 3 * j + 5 * k);
    });
    return source;
}

// The first atom of KRYPTONITE.EXP, as the experiment file gives it.
inline void add_kryptonite_first_atom(crystal_model& model) {
    add_atom(model, "LI", "Li1        ", 0.457076f, 0.199267f, 0.123318f, 1.0f);
}

// The expected density at a Cartesian point of the kryptonite fixture; nothing when the point lies
// too near the edge of the map to say on which side of it the float arithmetic puts it.
inline std::optional<double> kryptonite_density(double x, double y, double z) {
    const double beta = KRYPTONITE_BETA * 0.01745329252;
    const double fz = z / (KRYPTONITE_C * std::sin(beta));
    const double fy = y / KRYPTONITE_B;
    const double fx = (x - KRYPTONITE_C * std::cos(beta) * fz) / KRYPTONITE_A;
    const double position[3] = {4 * fx, 8 * fy, 4 * fz};
    constexpr double margin = 1e-3;
    bool inside = true;
    for (const double p : position) {
        if (p < -margin || p > 4 + margin) return 0.0;
        if (p < margin || p > 4 - margin) inside = false;
    }
    if (!inside) return std::nullopt;
    return 1 + 8 * fx + 24 * fy + 20 * fz;
}

// Kryptonite's Cartesian box, worked by hand: x from c cos(beta) = -4.30949545 to a, y from
// a hair below 0 to b / 2, z from 0 to c sin(beta) = 6.36823463; steps a / 4, b / 8, c / 4. That
// makes 7, 5 and 4 steps (11.0730 / 1.69087, a hair over 4, 6.36823 / 1.92234).
struct kryptonite_box {
    static constexpr double xmin = -4.30949545, xstep = 1.69087327;
    static constexpr double ymin = 0.0, ystep = 1.72537673;
    static constexpr double zmin = 0.0, zstep = 1.92233849;
    static constexpr int nx = 7, ny = 5, nz = 4;
};

} // namespace peld::test
