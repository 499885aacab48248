#include "geometry/symmetry_images.hpp"

#include "geometry/crystal_metric.hpp"

#include <cmath>

namespace peld {

namespace {

// A coordinate moved into [0, 1): a value just below a whole number whose difference rounds to 1
// is 0.
double into_cell(double f) {
    const double reduced = f - std::floor(f);
    return reduced >= 1.0 ? 0.0 : reduced;
}

} // namespace

std::vector<symmetry_image> symmetry_images(const std::vector<atom_record>& atoms,
                                            const std::vector<symmetry_op>& ops,
                                            const cell_matrices& matrices) {
    const crystal_metric metric(matrices);
    // Two points within SAME_SITE_DISTANCE differ along axis a by at most that distance times the
    // length of row a of the fractional matrix, once the difference is brought to the nearest
    // whole cell: most pairs are told apart by that alone.
    std::array<double, 3> reach{};
    for (std::size_t a = 0; a < 3; ++a) {
        const float* row = matrices.to_fractional.data() + 3 * a;
        reach[a] =
            SAME_SITE_DISTANCE *
            std::sqrt(double{row[0]} * row[0] + double{row[1]} * row[1] + double{row[2]} * row[2]) *
            (1 + 1e-6);
    }
    const auto same_site = [&](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        for (std::size_t a = 0; a < 3; ++a) {
            const double d = p[a] - q[a];
            if (!(std::fabs(d - std::nearbyint(d)) <= reach[a])) return false;
        }
        return metric.distance(p, q) < SAME_SITE_DISTANCE;
    };

    std::vector<symmetry_image> images;
    for (std::size_t n = 0; n < atoms.size(); ++n) {
        const atom_record& atom = atoms[n];
        const std::array<double, 3> x = {atom.x, atom.y, atom.z};
        const std::size_t first = images.size();
        for (std::size_t o = 0; o < ops.size(); ++o) {
            std::array<double, 3> f = apply_op(ops[o], x);
            for (double& c : f) c = into_cell(c);
            bool listed = false;
            for (std::size_t m = first; m < images.size() && !listed; ++m)
                listed = same_site(images[m].frac, f);
            if (!listed) images.push_back({n, o, fractional{f}});
        }
    }
    return images;
}

} // namespace peld
