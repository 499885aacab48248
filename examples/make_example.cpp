// Writes the bundled example map, quartz.fclc: a density made of Gaussian peaks at the atoms of
// alpha-quartz (P 32 2 1, a = 4.9137, c = 5.4047 A; Levien, Prewitt & Weidner, Am. Mineral. 65
// (1980) 920) and all their symmetry equivalents, on a 20 x 20 x 24 grid over the whole cell, the
// far faces included. The atoms are those of quartz.exp, in the setting GSAS takes for the
// experiment file's symbol P 32 2 1. It is laid out as GSAS writes a Fourier map: 1024-byte
// records, record 1 with the phase name, title and map type, record 2 with the grid, then each
// section from a record boundary of its own.
//
//   make_example [folder]      (writes folder/quartz.fclc; the current folder by default)
#include "map_builder.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double A = 4.9137, C = 5.4047;
constexpr std::array<std::int32_t, 3> DIVISIONS = {20, 20, 24};
constexpr int RECORD = 1024;

struct atom {
    double x, y, z, electrons;
};

// The six operations of P 32 2 1 in the International Tables' setting, the one GSAS takes for the
// symbol. Its twofold axis along a lies at z = 1/6 (x-y, -y, -z+1/3 leaves (x, 0, 1/6) in place),
// so that Si on (x, 0, 1/6) is a special position of three images and O a general one of six.
std::vector<atom> unit_cell_atoms() {
    const atom asymmetric[] = {{0.4697, 0.0, 1.0 / 6.0, 14.0}, {0.4135, 0.2669, 0.2858, 8.0}};
    std::vector<atom> atoms;
    for (const atom& p : asymmetric) {
        const double x = p.x, y = p.y, z = p.z;
        const double images[6][3] = {
            {x, y, z},  {-y, x - y, z + 2.0 / 3.0},  {-x + y, -x, z + 1.0 / 3.0},
            {y, x, -z}, {x - y, -y, -z + 1.0 / 3.0}, {-x, -x + y, -z + 2.0 / 3.0}};
        for (const auto& image : images) {
            atom q{image[0] - std::floor(image[0]), image[1] - std::floor(image[1]),
                   image[2] - std::floor(image[2]), p.electrons};
            bool seen = false; // special positions repeat
            for (const atom& r : atoms) {
                // Compared modulo 1: an image may land a rounding error below a whole number.
                double dx = r.x - q.x, dy = r.y - q.y, dz = r.z - q.z;
                dx -= std::round(dx), dy -= std::round(dy), dz -= std::round(dz);
                seen |= std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6 && std::fabs(dz) < 1e-6;
            }
            if (!seen) atoms.push_back(q);
        }
    }
    return atoms;
}

// Gaussian peaks of 0.45 A width; the hexagonal metric gives the squared distance. Each atom
// counts in the cell nearest the point and the 26 around it: in the hexagonal metric the nearest
// image of an atom is not always the one of the nearest fractional coordinates, and a density
// that missed one would not have the symmetry of the atoms.
double density(const std::vector<atom>& atoms, double fx, double fy, double fz) {
    double rho = 0.0;
    for (const atom& p : atoms) {
        double dx = fx - p.x, dy = fy - p.y, dz = fz - p.z;
        dx -= std::round(dx), dy -= std::round(dy), dz -= std::round(dz);
        for (int tx = -1; tx <= 1; ++tx)
            for (int ty = -1; ty <= 1; ++ty)
                for (int tz = -1; tz <= 1; ++tz) {
                    const double ex = dx + tx, ey = dy + ty, ez = dz + tz;
                    const double d2 = A * A * (ex * ex + ey * ey - ex * ey) + C * C * ez * ez;
                    rho += p.electrons * std::exp(-d2 / (2 * 0.45 * 0.45));
                }
    }
    return rho;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "";
    const std::vector<atom> atoms = unit_cell_atoms();
    const std::array<std::int32_t, 3> points = {DIVISIONS[0] + 1, DIVISIONS[1] + 1,
                                                DIVISIONS[2] + 1};
    const int nrho = points[0] * points[1];

    std::vector<std::vector<float>> sections(points[2], std::vector<float>(nrho));
    float rmin = 1e30f, rmax = -1e30f;
    double sum = 0;
    for (int k = 0; k < points[2]; ++k)
        for (int j = 0; j < points[1]; ++j)
            for (int i = 0; i < points[0]; ++i) {
                const float v =
                    static_cast<float>(density(atoms, double(i) / DIVISIONS[0],
                                               double(j) / DIVISIONS[1], double(k) / DIVISIONS[2]));
                sections[k][i + j * points[0]] = v;
                rmin = std::fmin(rmin, v), rmax = std::fmax(rmax, v), sum += v;
            }

    peld::test::map_spec source;
    source.phase = "alpha-quartz";
    source.title = "Gaussian model density of alpha-quartz";
    source.nxyzi = DIVISIONS;
    source.nxyzo = {0, 0, 0};
    source.nxyzt = points;
    source.msect = 3; // across x, down y, sections along z
    source.nrho = nrho;
    source.rmax = rmax;
    source.rmin = rmin;
    source.srho = static_cast<float>(sum / (double(nrho) * points[2]));
    source.sections = std::move(sections);
    source.record_size = RECORD;
    source.junk = 0; // a clean file, as GSAS writes it
    const std::string bytes = peld::test::build_map(source);

    const std::string name = folder + "quartz.fclc";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        return 1;
    }
    std::printf("%s: %zu atoms in the cell, %d x %d x %d points, density %.3f to %.3f\n",
                name.c_str(), atoms.size(), points[0], points[1], points[2], rmin, rmax);
    return 0;
}
