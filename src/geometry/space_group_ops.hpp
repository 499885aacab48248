/*
 * Supplies the exact integer algebra by which symmetry operations are multiplied, compared and
 * ordered. compose builds on product, apply and wrapped, and returns its translation reduced, so
 * its results can be compared with ==. product and apply reduce nothing, so a translation from
 * apply needs wrapped before such a comparison.
 */
#pragma once
// Whole-number arithmetic on the operations of a space group: rotations of integers, translations
// in 24ths brought into the cell.
#include "model/symmetry.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace peld::group_ops {

constexpr int DEN = SYMMETRY_DENOMINATOR;

using matrix = std::array<std::array<int, 3>, 3>;
using vector3 = std::array<int, 3>;

constexpr matrix IDENTITY = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The remainder takes the sign of t in C++, so -6 gives -6 and then 18; the result lies in 0 to
// DEN - 1.
inline int wrap(int t) {
    const int r = t % DEN;
    return r < 0 ? r + DEN : r;
}

inline vector3 wrapped(const vector3& t) {
    return {wrap(t[0]), wrap(t[1]), wrap(t[2])};
}

inline matrix product(const matrix& a, const matrix& b) {
    matrix r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline vector3 apply(const matrix& a, const vector3& v) {
    vector3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k) r[i] += a[i][k] * v[k];
    return r;
}

inline matrix negated(matrix a) {
    for (auto& row : a)
        for (int& x : row) x = -x;
    return a;
}

// a after b: x -> a(b(x)).
inline symmetry_op compose(const symmetry_op& a, const symmetry_op& b) {
    // Since b acts first, its translation is turned by a's rotation before a's own is added.
    vector3 t = apply(a.rot, b.tran);
    for (std::size_t i = 0; i < 3; ++i) t[i] += a.tran[i];
    return {product(a.rot, b.rot), wrapped(t)};
}

// Agrees with ==, so binary_search can use it on a list from sorted().
inline bool op_less(const symmetry_op& a, const symmetry_op& b) {
    return a.rot != b.rot ? a.rot < b.rot : a.tran < b.tran;
}

inline std::vector<symmetry_op> sorted(std::vector<symmetry_op> ops) {
    std::sort(ops.begin(), ops.end(), op_less);
    return ops;
}

} // namespace peld::group_ops
