#pragma once
// Positions in the unit cell sorted into bins, for the points near a position in time that does
// not grow with the number of positions.
#include "geometry/cell_matrices.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace peld {

// value modulo modulus, in [0, modulus) for a positive modulus.
inline std::int64_t floor_mod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Positions in the unit cell, sorted into bins along the cell axes that wrap round the cell. A
// bin along axis a is at least `reach` Angstrom wide across its planes: two points that close
// differ along a by at most reach |a*|, a bin's width or less, so they lie in neighbouring bins;
// two points within half of it lie in the bin of one of them or the next one on the side of the
// bin's half that the point lies in.
class cell_bins {
  public:
    cell_bins(const cell_matrices& matrices, double reach) {
        std::array<double, 3> length{}, wanted{};
        for (std::size_t a = 0; a < 3; ++a) {
            const float* row = matrices.to_fractional.data() + 3 * a; // a* in Cartesian terms
            length[a] = std::sqrt(double{row[0]} * row[0] + double{row[1]} * row[1] +
                                  double{row[2]} * row[2]);
            const double bins = 1.0 / (reach * length[a]);
            wanted[a] = bins >= 1.0 ? std::min(bins, MOST_PER_AXIS) : 1.0;
        }
        // Fewer, wider bins when a fine division would make too many.
        const double shrink = std::cbrt(std::max(1.0, wanted[0] * wanted[1] * wanted[2] / MOST));
        for (std::size_t a = 0; a < 3; ++a) {
            count_[a] = std::max<std::int64_t>(1, static_cast<std::int64_t>(wanted[a] / shrink));
            width_[a] = length[a] > 0.0 ? 1.0 / (static_cast<double>(count_[a]) * length[a])
                                        : std::numeric_limits<double>::infinity();
        }
        first_.assign(static_cast<std::size_t>(count_[0] * count_[1] * count_[2]), NONE);
    }

    void add(const std::array<double, 3>& position, std::size_t id) {
        const std::size_t bin = key(bin_of(position));
        entries_.push_back({position, id, first_[bin]});
        first_[bin] = entries_.size() - 1;
    }

    // Calls visit(position, id) for everything within half the reach of `position`, and more,
    // until visit returns true; says whether it did.
    template <class Visit>
    bool visit_near(const std::array<double, 3>& position, const Visit& visit) const {
        std::array<std::int64_t, 3> low{}, high{};
        for (std::size_t a = 0; a < 3; ++a) {
            const double place = position[a] * static_cast<double>(count_[a]);
            const std::int64_t bin = std::min(count_[a] - 1, static_cast<std::int64_t>(place));
            const bool upper_half = place - static_cast<double>(bin) >= 0.5;
            low[a] = upper_half ? bin : bin - 1;
            high[a] = count_[a] == 1 ? low[a] : low[a] + 1;
        }
        for (std::int64_t o0 = low[0]; o0 <= high[0]; ++o0)
            for (std::int64_t o1 = low[1]; o1 <= high[1]; ++o1)
                for (std::int64_t o2 = low[2]; o2 <= high[2]; ++o2) {
                    const std::array<std::int64_t, 3> b = {floor_mod(o0, count_[0]),
                                                           floor_mod(o1, count_[1]),
                                                           floor_mod(o2, count_[2])};
                    for (std::size_t e = first_[key(b)]; e != NONE; e = entries_[e].next)
                        if (visit(entries_[e].position, entries_[e].id)) return true;
                }
        return false;
    }

    // Calls visit(position, id) for everything in the bins whose offset from the bin of
    // `position` is `shell` along one axis at least and at most `shell` along each (the bins
    // around it for shell 1, the bin itself for shell 0), each bin once, until visit returns
    // true; says whether it did.
    template <class Visit>
    bool visit_shell(const std::array<double, 3>& position, std::int64_t shell,
                     const Visit& visit) const {
        const std::array<std::int64_t, 3> centre = bin_of(position);
        // Along an axis of no more bins than the shell spans, every bin, each once.
        std::array<std::int64_t, 3> first{}, last{};
        for (std::size_t a = 0; a < 3; ++a) {
            const bool all = 2 * shell + 1 >= count_[a];
            first[a] = all ? 0 : centre[a] - shell;
            last[a] = all ? count_[a] - 1 : centre[a] + shell;
        }
        for (std::int64_t o0 = first[0]; o0 <= last[0]; ++o0)
            for (std::int64_t o1 = first[1]; o1 <= last[1]; ++o1)
                for (std::int64_t o2 = first[2]; o2 <= last[2]; ++o2) {
                    const std::array<std::int64_t, 3> b = {floor_mod(o0, count_[0]),
                                                           floor_mod(o1, count_[1]),
                                                           floor_mod(o2, count_[2])};
                    if (shell > 0 && offset(centre, b) < shell) continue; // an inner shell's
                    for (std::size_t e = first_[key(b)]; e != NONE; e = entries_[e].next)
                        if (visit(entries_[e].position, entries_[e].id)) return true;
                }
        return false;
    }

    // Everything lies within this many shells of any bin.
    std::int64_t last_shell() const { return std::max({count_[0], count_[1], count_[2]}) / 2; }

    // Every point beyond `shell` shells of a position's bin is at least this far from it.
    double beyond(std::int64_t shell) const {
        return static_cast<double>(shell) * std::min({width_[0], width_[1], width_[2]});
    }

  private:
    static constexpr double MOST_PER_AXIS = 256;
    static constexpr double MOST = 1 << 21; // bins in all
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    // The entries of a bin, each naming the next: the bins are one flat table of first entries.
    struct entry {
        std::array<double, 3> position;
        std::size_t id;
        std::size_t next;
    };

    std::array<std::int64_t, 3> bin_of(const std::array<double, 3>& position) const {
        std::array<std::int64_t, 3> b{};
        for (std::size_t a = 0; a < 3; ++a)
            b[a] =
                std::min(count_[a] - 1,
                         static_cast<std::int64_t>(position[a] * static_cast<double>(count_[a])));
        return b;
    }

    // The largest offset along an axis, round the cell the shorter way.
    std::int64_t offset(const std::array<std::int64_t, 3>& p,
                        const std::array<std::int64_t, 3>& q) const {
        std::int64_t most = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            const std::int64_t d = floor_mod(p[a] - q[a], count_[a]);
            most = std::max(most, std::min(d, count_[a] - d));
        }
        return most;
    }

    std::size_t key(const std::array<std::int64_t, 3>& b) const {
        return static_cast<std::size_t>(b[0] + count_[0] * (b[1] + count_[1] * b[2]));
    }

    std::array<std::int64_t, 3> count_{};
    std::array<double, 3> width_{}; // Angstrom across a bin's planes, by axis
    std::vector<std::size_t> first_;
    std::vector<entry> entries_;
};

} // namespace peld
