#pragma once
// The crystal structure that goes with the map: the unit cell, the atoms of the map's phase and
// the two matrices between fractional and Cartesian coordinates. One record of fixed size, filled
// by the experiment-file reader and the cell matrices, read by the geometry and the writers.
#include <array>
#include <cstdint>
#include <string_view>

namespace peld {

inline constexpr int MAXATOMS = 1000; // atoms of one phase; more ends the run
inline constexpr int MAXPHASES = 10;  // phases read from an experiment file; later ones are ignored

struct crystal_model {
    float a = 0, b = 0, c = 0;                           // Angstrom
    float alpha = 0, beta = 0, gamma = 0;                // degrees
    std::int32_t natoms = 0;                             // 0 or less: no atoms
    std::array<std::array<char, 3>, MAXATOMS> element{}; // 2 characters as in the file, NUL
    std::array<float, MAXATOMS> x{}, y{}, z{};           // fractional
    std::array<float, MAXATOMS> occupancy{};
    std::array<std::array<char, 12>, MAXATOMS> label{}; // 11 characters as in the file, NUL
    // 3x3 row by row in elements 0 to 8, then three translation terms that are always 0.
    std::array<float, 12> to_cartesian{};
    std::array<float, 12> to_fractional{};
};

// The fallback when the experiment file gives no cell: a zero cell and no atoms. The atom table and
// the matrices are left as they are.
void zero_unit_cell(crystal_model& model);

// A fixed text field up to its terminator, as a C string reads it.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& field) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field.data(), length};
}

} // namespace peld
