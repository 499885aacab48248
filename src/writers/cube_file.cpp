#include "writers/cube_file.hpp"

#include "geometry/cell_atoms.hpp"
#include "geometry/cell_expansion.hpp"
#include "model/elements.hpp"
#include "model/fatal.hpp"
#include "text/printf_fields.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace peld {

namespace {

// The grid direction (0 across, 1 down, 2 sections) that each cube axis follows.
constexpr std::array<std::size_t, 3> DIRECTION_OF_CUBE_AXIS = {2, 1, 0};

constexpr int VALUES_PER_LINE = 6;

// A comment line holds one line of text: trailing blanks removed, and any byte that is not
// printable ASCII (a line end in a title would start the next record) written as a blank.
std::string comment_text(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = ' ';
    }
    return line;
}

std::string three_counts(const std::array<std::int32_t, 3>& counts) {
    return int_text(counts[0]) + " x " + int_text(counts[1]) + " x " + int_text(counts[2]);
}

// A voxel vector is a cell edge divided by a positive count, and a cube file has at least one
// point along each axis.
void check_divisions(const map_header& h) {
    for (const std::int32_t n : h.nxyzi)
        if (n < 1)
            fail_on_stderr("Bad nxyzi value: " + three_counts(h.nxyzi) +
                           "\nA cube file needs grid divisions of at least 1.\n");
}

void check_points(const std::array<std::int32_t, 3>& points) {
    for (const std::int32_t n : points)
        if (n < 1)
            fail_on_stderr("Bad nxyzt value: " + three_counts(points) +
                           "\nA cube file needs at least 1 x 1 x 1 points.\n");
}

// Fractional coordinates (by cell axis) to Cartesian ones in Bohr, in double from the float
// matrix, each sum in the order of the cell axes.
std::array<double, 3> cartesian_bohr(const matrix3& m, const std::array<double, 3>& f) {
    std::array<double, 3> r = cartesian_of(m, f);
    for (double& x : r) x /= ANGSTROM_PER_BOHR;
    return r;
}

void put_line(output_stream& out, std::int64_t count, const std::array<double, 3>& xyz) {
    out.integer(count, 5);
    for (const double v : xyz) out.fixed(v, 12, 6);
    out.put('\n');
}

// The atomic numbers of the atoms, with a warning for each symbol that names no element.
std::vector<int> atomic_numbers(const std::vector<atom_record>& atoms, const warning_sink& warn) {
    std::vector<int> numbers;
    numbers.reserve(atoms.size());
    std::vector<std::string> unknown;
    for (const atom_record& atom : atoms) {
        const std::string_view symbol = c_text(atom.element);
        const std::optional<int> number = atomic_number(symbol);
        numbers.push_back(number.value_or(0));
        if (number) continue;
        std::string_view shown = symbol;
        while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
        bool seen = false;
        for (const std::string& s : unknown) seen = seen || s == shown;
        if (seen) continue;
        unknown.emplace_back(shown);
        if (warn) warn(message_with_name(ELEMENT_NOT_RECOGNISED, shown));
    }
    return numbers;
}

// The grid written: the map's own, or one full period of the cell from grid index 0, with every
// image of the atoms in the cell.
struct cube_grid {
    std::array<std::int32_t, 3> first_index{}, points{};
    expanded_cell whole;             // the period, with options.cell
    std::vector<atom_record> images; // the atoms in the cell, with options.cell
};

cube_grid cube_grid_of(const fourier_map& map, const crystal_model& crystal,
                       const cell_matrices& matrices, const cube_options& options) {
    const map_header& h = map.header;
    cube_grid g{h.nxyzo, h.nxyzt, {}, {}};
    if (options.cell) {
        g.whole = expand_cell(h, map.sections, crystal.symmetry);
        const auto total = static_cast<std::int64_t>(g.whole.values.size());
        if (g.whole.outside > 0 && options.warn)
            options.warn(cell_points_outside(g.whole.outside, total));
        g.first_index = {0, 0, 0};
        g.points = g.whole.size;
        g.images = atoms_in_cell(crystal.atoms, crystal.symmetry, matrices);
    }
    return g;
}

// The two comment lines, the origin and the voxel vectors, and the atoms.
void write_cube_head(output_stream& out, const map_header& h, const crystal_model& crystal,
                     const cell_matrices& matrices, const cube_options& options,
                     const cube_grid& grid, const std::vector<atom_record>& atoms) {
    const std::vector<int> numbers = atomic_numbers(atoms, options.warn);
    const matrix3& to_cartesian = matrices.to_cartesian;

    out.write("peld " + h.maptyp + ": " + comment_text(h.title) + '\n');
    const std::string phase = comment_text(h.phase);
    if (!phase.empty()) out.write("phase " + phase + "; ");
    if (options.cell) out.write("whole cell by " + comment_text(crystal.symmetry.symbol) + "; ");
    out.write("lengths in Bohr; values as in the map, not in atomic units\n");

    // The origin is the first point written: grid index first_index along each direction.
    std::array<double, 3> first{};
    for (std::size_t d = 0; d < 3; ++d)
        first[h.axes.of_direction[d]] = static_cast<double>(grid.first_index[d]) / h.nxyzi[d];
    put_line(out, static_cast<std::int64_t>(atoms.size()), cartesian_bohr(to_cartesian, first));

    // Each voxel vector is the cell edge that its direction follows over that direction's
    // divisions: column `axis` of the matrix is that edge in Cartesian coordinates.
    for (const std::size_t d : DIRECTION_OF_CUBE_AXIS) {
        const std::size_t axis = h.axes.of_direction[d];
        std::array<double, 3> step{};
        for (std::size_t row = 0; row < 3; ++row)
            step[row] = to_cartesian[3 * row + axis] / ANGSTROM_PER_BOHR / h.nxyzi[d];
        put_line(out, grid.points[d], step);
    }

    for (std::size_t n = 0; n < atoms.size(); ++n) {
        const atom_record& atom = atoms[n];
        out.integer(numbers[n], 5);
        out.fixed(0.0, 12, 6); // the charge field
        for (const double v : cartesian_bohr(to_cartesian, {atom.x, atom.y, atom.z}))
            out.fixed(v, 12, 6);
        out.put('\n');
    }
}

// Sections slowest, then rows, then columns: the map's own order.
void write_cube_values(output_stream& out, const fourier_map& map, const cube_options& options,
                       const cube_grid& grid) {
    const auto across = static_cast<std::size_t>(grid.points[0]);
    const auto down = static_cast<std::size_t>(grid.points[1]);
    // A run of values of one row, from column `column` on; a line holds six values of a row.
    const auto write_run = [&](const float* values, std::size_t count, std::size_t column) {
        for (std::size_t i = 0; i < count; ++i, ++column) {
            out.scientific(values[i], 13, 5);
            if ((column + 1) % VALUES_PER_LINE == 0 || column + 1 == across) out.put('\n');
        }
    };
    if (options.cell) {
        const float* row = grid.whole.values.data();
        for (std::size_t r = 0; r < down * static_cast<std::size_t>(grid.points[2]);
             ++r, row += across)
            write_run(row, across, 0);
    } else {
        // The values come in pieces that may end inside a row.
        for_each_piece(
            map, across * down, [&](std::size_t, std::size_t first, std::span<const float> values) {
                std::size_t column = first % across;
                for (std::size_t at = 0; at < values.size();) {
                    const std::size_t run = std::min(across - column, values.size() - at);
                    write_run(values.data() + at, run, column);
                    at += run;
                    column = (column + run) % across;
                }
            });
    }
}

} // namespace

void write_cube_file(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                     const cell_matrices& matrices, const cube_options& options) {
    check_divisions(map.header);
    const cube_grid grid = cube_grid_of(map, crystal, matrices, options);
    check_points(grid.points);
    write_cube_head(out, map.header, crystal, matrices, options, grid,
                    options.cell ? grid.images : crystal.atoms);
    write_cube_values(out, map, options, grid);
    out.finish();
}

} // namespace peld
