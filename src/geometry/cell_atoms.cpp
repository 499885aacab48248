#include "geometry/cell_atoms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace peld {

namespace {

using vec3 = std::array<double, 3>;

// A coordinate moved into [0, 1) as a float: a value just below 1 that rounds to 1 is 0.
float into_cell(double f) {
    const auto reduced = static_cast<float>(f - std::floor(f));
    return reduced >= 1.0f ? 0.0f : reduced;
}

vec3 cartesian(const matrix3& m, const vec3& f) {
    vec3 r{};
    for (std::size_t row = 0; row < 3; ++row)
        r[row] = m[3 * row] * f[0] + m[3 * row + 1] * f[1] + m[3 * row + 2] * f[2];
    return r;
}

// The squared distance in Angstrom^2 between two points of the cell, the nearest lattice image
// of one to the other: the difference reduced to [-1/2, 1/2] along each axis, and its neighbours
// one lattice translation away, which an oblique cell may bring nearer.
double nearest_distance2(const matrix3& to_cartesian, const vec3& p, const vec3& q) {
    vec3 d{};
    for (std::size_t a = 0; a < 3; ++a) d[a] = (p[a] - q[a]) - std::round(p[a] - q[a]);
    double best = INFINITY;
    for (int s0 = -1; s0 <= 1; ++s0)
        for (int s1 = -1; s1 <= 1; ++s1)
            for (int s2 = -1; s2 <= 1; ++s2) {
                const vec3 c = cartesian(to_cartesian, {d[0] + s0, d[1] + s1, d[2] + s2});
                best = std::min(best, c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            }
    return best;
}

// The listed atoms sorted into bins of the cell, each bin at least DUPLICATE_DISTANCE wide along
// every axis, so that an atom's duplicates lie in its own bin or the next ones, and a cell of
// many atoms is searched in time proportional to their number.
class cell_bins {
  public:
    explicit cell_bins(const cell_matrices& m) {
        // A Cartesian step of length s changes fractional coordinate a by at most s times the
        // length of row a of the fractional matrix.
        for (std::size_t a = 0; a < 3; ++a) {
            const double row = std::hypot(m.to_fractional[3 * a], m.to_fractional[3 * a + 1],
                                          m.to_fractional[3 * a + 2]);
            const double width = 2.0 * DUPLICATE_DISTANCE * row; // in fractions, with room
            const double bins = width > 0.0 ? std::floor(1.0 / width) : 1.0;
            // Fewer than three bins along an axis: one, so that no bin is its own neighbour.
            count_[a] = bins >= 3.0 ? static_cast<std::int64_t>(std::min(bins, 1024.0)) : 1;
        }
    }

    std::array<std::int64_t, 3> bin_of(const vec3& f) const {
        std::array<std::int64_t, 3> b{};
        for (std::size_t a = 0; a < 3; ++a)
            b[a] = std::min(count_[a] - 1, static_cast<std::int64_t>(f[a] * count_[a]));
        return b;
    }

    // Calls `visit` with the index of every atom in the bin of `f` and its neighbours until it
    // returns true; says whether it did.
    template <class Visit>
    bool any_near(const vec3& f, Visit&& visit) const {
        const auto b = bin_of(f);
        std::array<std::array<std::int64_t, 3>, 3> along{}; // the bins along each axis
        std::array<std::size_t, 3> n{};
        for (std::size_t a = 0; a < 3; ++a) {
            if (count_[a] == 1) {
                along[a][0] = 0;
                n[a] = 1;
                continue;
            }
            for (std::int64_t s = -1; s <= 1; ++s)
                along[a][static_cast<std::size_t>(s + 1)] = (b[a] + s + count_[a]) % count_[a];
            n[a] = 3;
        }
        for (std::size_t i = 0; i < n[0]; ++i)
            for (std::size_t j = 0; j < n[1]; ++j)
                for (std::size_t k = 0; k < n[2]; ++k) {
                    const auto found = bins_.find(key({along[0][i], along[1][j], along[2][k]}));
                    if (found == bins_.end()) continue;
                    for (const std::size_t index : found->second)
                        if (visit(index)) return true;
                }
        return false;
    }

    void add(const vec3& f, std::size_t index) { bins_[key(bin_of(f))].push_back(index); }

  private:
    std::int64_t key(const std::array<std::int64_t, 3>& b) const {
        return (b[0] * count_[1] + b[1]) * count_[2] + b[2];
    }

    std::array<std::int64_t, 3> count_{};
    std::unordered_map<std::int64_t, std::vector<std::size_t>> bins_;
};

} // namespace

std::vector<atom_record> atoms_in_cell(const std::vector<atom_record>& atoms,
                                       const space_group_setting& group,
                                       const cell_matrices& matrices) {
    std::vector<atom_record> listed;
    std::vector<vec3> positions; // of the listed atoms, as written
    cell_bins bins(matrices);
    const double limit2 = DUPLICATE_DISTANCE * DUPLICATE_DISTANCE;
    for (const atom_record& atom : atoms) {
        const vec3 x = {atom.x, atom.y, atom.z};
        for (const symmetry_op& op : group.operations) {
            atom_record image = atom;
            std::array<float, 3> f{};
            for (std::size_t r = 0; r < 3; ++r) {
                double v = static_cast<double>(op.tran[r]) / SYMMETRY_DENOMINATOR;
                for (std::size_t c = 0; c < 3; ++c) v += op.rot[r][c] * x[c];
                f[r] = into_cell(v);
            }
            const vec3 p = {f[0], f[1], f[2]};
            const bool duplicate = bins.any_near(p, [&](std::size_t index) {
                return nearest_distance2(matrices.to_cartesian, p, positions[index]) < limit2;
            });
            if (duplicate) continue;
            image.x = f[0];
            image.y = f[1];
            image.z = f[2];
            bins.add(p, listed.size());
            listed.push_back(image);
            positions.push_back(p);
        }
    }
    return listed;
}

} // namespace peld
