#include "geometry/cell_expansion.hpp"

#include "model/fatal.hpp"
#include "text/printf_fields.hpp"

#include <algorithm>
#include <new>

namespace peld {

namespace {

std::int64_t modulo(std::int64_t value, std::int64_t n) {
    const std::int64_t r = value % n;
    return r < 0 ? r + n : r;
}

// The inverse of an operation of a space group (its matrix has determinant 1 or -1).
symmetry_op inverse(const symmetry_op& op) {
    const auto& r = op.rot;
    const int det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                    r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    symmetry_op inv;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // The cofactor of element (j, i), divided by the determinant.
            const std::size_t j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const std::size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            inv.rot[i][j] = (r[j1][i1] * r[j2][i2] - r[j1][i2] * r[j2][i1]) * det;
        }
    for (std::size_t i = 0; i < 3; ++i) {
        int t = 0;
        for (std::size_t j = 0; j < 3; ++j) t -= inv.rot[i][j] * op.tran[j];
        inv.tran[i] = static_cast<int>(modulo(t, SYMMETRY_DENOMINATOR));
    }
    return inv;
}

// An operation on grid indices along the map's directions: index g goes to
// (step g + shift) reduced to the period, in each direction.
struct grid_op {
    std::array<std::array<std::int64_t, 3>, 3> step{};
    std::array<std::int64_t, 3> shift{};
    bool identity = false;
};

// False when the operation does not take every grid point to a grid point.
bool to_grid(const symmetry_op& op, const std::array<std::size_t, 3>& axes,
             const std::array<std::int64_t, 3>& n, grid_op& g) {
    g.identity = true;
    for (std::size_t d = 0; d < 3; ++d) {
        for (std::size_t e = 0; e < 3; ++e) {
            const std::int64_t w = op.rot[axes[d]][axes[e]];
            if ((w * n[d]) % n[e] != 0) return false;
            g.step[d][e] = w * n[d] / n[e];
            if (w != (d == e ? 1 : 0)) g.identity = false;
        }
        const std::int64_t t = op.tran[axes[d]];
        if ((t * n[d]) % SYMMETRY_DENOMINATOR != 0) return false;
        g.shift[d] = t * n[d] / SYMMETRY_DENOMINATOR;
        if (t != 0) g.identity = false;
    }
    return true;
}

[[noreturn]] void fail_does_not_fit(const map_grid& grid, const space_group_setting& group) {
    std::array<std::int64_t, 3> along{}; // divisions along a, b, c
    for (std::size_t d = 0; d < 3; ++d) along[grid.axis[d]] = grid.divisions[d];
    fail_on_stderr("Grid " + int_text(along[0]) + " x " + int_text(along[1]) + " x " +
                   int_text(along[2]) + " does not fit space group " + group.symbol + ".\n");
}

[[noreturn]] void fail_too_large() {
    fail_on_stderr("Error: cell grid is too large.\n");
}

// The passes over the map: the map's own values first, then each operation's inverse.
std::vector<grid_op> passes_of(const map_grid& grid, const space_group_setting& group,
                               const std::array<std::int64_t, 3>& n) {
    // Each point p of the period is filled from the map point q = op(p), so the map's points are
    // taken through each operation's inverse: p = op^-1(q). The map's own values come first.
    std::vector<grid_op> passes(1);
    passes[0].step = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    passes[0].identity = true;
    for (const symmetry_op& op : group.operations) {
        grid_op forward, backward;
        if (!to_grid(op, grid.axis, n, forward) || !to_grid(inverse(op), grid.axis, n, backward))
            fail_does_not_fit(grid, group);
        if (!backward.identity) passes.push_back(backward);
    }
    return passes;
}

// The period index of the map's point j along direction e is (nxyzo[e] + j) mod n[e], and a
// pass adds step[d][e] times it to the period index along d. As step[d][e] n[e] is a
// multiple of n[d], that term is (step[d][e] (nxyzo[e] + j)) mod n[d] for every j: along a
// row it grows by step[d][0] mod n[d] from one point to the next. Nothing is held per point
// of a row or per row, so no count of the header sizes anything here. Returns the points that
// the pass reached first.
std::int64_t fill_pass(const grid_op& pass, const map_grid& grid,
                       const std::array<std::int64_t, 3>& count,
                       const std::array<std::int64_t, 3>& n, expanded_cell& cell,
                       std::vector<unsigned char>& filled) {
    const std::vector<const float*>& sections = grid.sections;
    std::int64_t reached = 0;
    // What map index j along direction e adds to the period index along d.
    const auto term = [&](std::size_t d, std::size_t e, std::int64_t j) {
        return modulo(pass.step[d][e] * modulo(grid.origin[e] + j, n[e]), n[d]);
    };
    std::array<std::int64_t, 3> row_start{}, along_row{};
    for (std::size_t d = 0; d < 3; ++d) {
        row_start[d] = term(d, 0, 0);
        along_row[d] = modulo(pass.step[d][0], n[d]);
    }
    // Map points in file order, so that of the map's points that are one lattice translation
    // apart, the first along every direction is taken.
    for (std::int64_t k = 0; k < count[2]; ++k) {
        const float* section = sections[static_cast<std::size_t>(k)];
        for (std::int64_t j = 0; j < count[1]; ++j) {
            std::array<std::int64_t, 3> base{}, across = row_start;
            for (std::size_t d = 0; d < 3; ++d)
                base[d] = modulo(term(d, 1, j) + term(d, 2, k) + pass.shift[d], n[d]);
            const float* row = section + j * count[0];
            for (std::int64_t i = 0; i < count[0]; ++i) {
                std::array<std::int64_t, 3> p{};
                for (std::size_t d = 0; d < 3; ++d) {
                    p[d] = base[d] + across[d];
                    if (p[d] >= n[d]) p[d] -= n[d];
                    across[d] += along_row[d];
                    if (across[d] >= n[d]) across[d] -= n[d];
                }
                const auto at = static_cast<std::size_t>(p[0] + n[0] * (p[1] + n[1] * p[2]));
                if (filled[at] == 0) {
                    filled[at] = 1;
                    cell.values[at] = row[i];
                    ++reached;
                }
            }
        }
    }
    return reached;
}

} // namespace

expanded_cell expand_cell(const map_grid& grid, const space_group_setting& group, float unreached) {
    std::array<std::int64_t, 3> n{};
    for (std::size_t d = 0; d < 3; ++d) {
        if (grid.divisions[d] < 1) fail_does_not_fit(grid, group);
        n[d] = grid.divisions[d];
    }
    const std::vector<grid_op> passes = passes_of(grid, group, n);

    // The map's points along each direction, as the sections given hold them. A map without a
    // section holds no point at all, whatever its header says of its rows: their counts are
    // then no size of anything.
    std::array<std::int64_t, 3> count = grid.points;
    count[2] = static_cast<std::int64_t>(grid.sections.size());
    if (count[0] == 0 || count[1] == 0 || count[2] == 0) count = {0, 0, 0};

    if (n[0] * n[1] > MAX_CELL_POINTS || n[0] * n[1] * n[2] > MAX_CELL_POINTS) fail_too_large();
    const std::int64_t total = n[0] * n[1] * n[2];
    // The operations fill at most as many points as they have images of the map's points; a
    // period of far more than that is a header whose divisions the map does not bear out, and
    // its memory is not taken on its word. (In double: the product of the counts of a map built
    // in memory need not fit 64 bits.)
    const double images = static_cast<double>(group.operations.size()) *
                          static_cast<double>(count[0]) * static_cast<double>(count[1]) *
                          static_cast<double>(count[2]);
    if (static_cast<double>(total) > CELL_FILL_FACTOR * std::max(images, 1.0)) fail_too_large();
    expanded_cell cell;
    for (std::size_t d = 0; d < 3; ++d) cell.size[d] = static_cast<std::int32_t>(n[d]);
    std::vector<unsigned char> filled;
    try {
        cell.values.assign(static_cast<std::size_t>(total), unreached);
        filled.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        fail_too_large();
    }

    std::int64_t reached = 0;
    for (const grid_op& pass : passes) {
        if (reached == total) break;
        reached += fill_pass(pass, grid, count, n, cell, filled);
    }
    cell.outside = total - reached;
    return cell;
}

expanded_cell expand_cell(const map_header& header, const std::vector<map_section>& sections,
                          const space_group_setting& group, float unreached) {
    return expand_cell(grid_of(header, sections), group, unreached);
}

std::string cell_points_outside(std::int64_t outside, std::int64_t total) {
    return int_text(outside) + " of " + int_text(total) +
           " points of the cell are outside the map; they are 0.\n";
}

} // namespace peld
