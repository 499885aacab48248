// Writes the benchmark's maps: for each size N, an orthogonal and a triclinic cell, each with
// N x N x N points over one whole period of the cell (nxyzi = N along every direction), as GSAS
// lays a Fourier map out (1024-byte records, every section from a record boundary of its own),
// and an experiment file of the same name in 80-column records with CR LF line ends.
//
//   ortho<N>: a = 10.4, b = 11.8, c = 13.2 A, all angles 90; F m m m; msect 3; origin 0.
//   tric<N>:  a = 7.1, b = 8.3, c = 9.7 A, alpha 78, beta 84, gamma 69; P -1; msect 1; the map
//             starts below the cell's origin (nxyzo negative), as a map around a molecule does.
//
// The density is a sum of Gaussian peaks at every symmetry image of the atoms plus a small
// ripple of either sign, as in a real Fourier map; the values are deterministic.
//
// With --noise it writes noise<N>.delf and noise<N>.exp instead: a difference map of the
// orthogonal cell, its atoms' peaks at a quarter of their height in nearly Gaussian noise of
// sigma 2 at every point. It is the hardest map to contour: the levels at 1 and 2 sigma cross
// every section everywhere.
//
//   make_bench_maps [--noise] folder [N ...]       (the sizes default to 96 and 192)
#include "map_builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int RECORD = 1024;
constexpr double DEGREE = 3.14159265358979323846 / 180.0;

struct atom_site {
    const char* element; // two characters, as the experiment file holds them
    const char* label;   // up to ten characters
    double x, y, z, occupancy;
};

struct structure {
    const char* name;
    const char* description;
    const char* space_group;
    double a, b, c, alpha, beta, gamma;
    int msect;
    std::array<int, 3> origin_eighths; // nxyzo as eighths of N, by grid direction
    std::vector<std::array<double, 3>> translations;
    std::vector<std::array<int, 3>> signs; // the point operations, all of the form (+-x, +-y, +-z)
    std::vector<atom_site> atoms;
};

// F m m m: the eight sign changes and the four face-centring translations, so that a general
// position has 32 images and its multiplicity fills columns 73 and 74 of the atom record.
structure orthogonal_structure() {
    structure s{"ortho",   "orthogonal benchmark cell",
                "F m m m", 10.4,
                11.8,      13.2,
                90.0,      90.0,
                90.0,      3,
                {0, 0, 0}, {},
                {},        {}};
    s.translations = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            for (int sz : {1, -1}) s.signs.push_back({sx, sy, sz});
    s.atoms = {
        {"NB", "NB1", 0.0, 0.0, 0.0, 1.0},      {"FE", "FE2", 0.25, 0.25, 0.25, 0.8125},
        {"O ", "O3", 0.0, 0.1517, 0.3372, 1.0}, {"O ", "OXYGEN4ABC", 0.1281, 0.2113, 0.0764, 0.5},
        {"S ", "S5", 0.3125, 0.0, 0.1875, 1.0}, {"H ", "H6", 0.0871, 0.3349, 0.4121, 0.25}};
    return s;
}

// P -1 in a general triclinic cell: the identity and the inversion.
structure triclinic_structure() {
    structure s{"tric",       "triclinic benchmark cell",
                "P -1",       7.1,
                8.3,          9.7,
                78.0,         84.0,
                69.0,         1,
                {-1, -1, -1}, {},
                {},           {}};
    s.translations = {{0, 0, 0}};
    s.signs = {{1, 1, 1}, {-1, -1, -1}};
    s.atoms = {
        {"CU", "CU1", 0.0, 0.0, 0.0, 1.0},          {"CL", "CL2", 0.2134, 0.3417, 0.1108, 1.0},
        {"N ", "N3", 0.6219, 0.1832, 0.4307, 1.0},  {"C ", "C4", 0.4468, 0.7105, 0.2893, 1.0},
        {"O ", "O5", 0.1207, 0.5821, 0.7734, 0.75}, {"H ", "H6", 0.5, 0.5, 0.5, 0.5}};
    return s;
}

double electrons(const char* element) {
    const std::string e(element);
    if (e == "NB") return 41;
    if (e == "FE") return 26;
    if (e == "CU") return 29;
    if (e == "CL") return 17;
    if (e == "S ") return 16;
    if (e == "O ") return 8;
    if (e == "N ") return 7;
    if (e == "C ") return 6;
    return 1;
}

double wrap(double f) {
    return f - std::floor(f);
}

// Every distinct image of a site in the cell [0, 1)^3.
std::vector<std::array<double, 3>> images(const structure& s, const atom_site& site) {
    std::vector<std::array<double, 3>> found;
    for (const auto& t : s.translations)
        for (const auto& sign : s.signs) {
            const std::array<double, 3> p = {wrap(sign[0] * site.x + t[0]),
                                             wrap(sign[1] * site.y + t[1]),
                                             wrap(sign[2] * site.z + t[2])};
            bool seen = false;
            for (const auto& q : found) {
                double d = 0;
                for (int i = 0; i < 3; ++i) {
                    const double delta = std::fabs(p[i] - q[i]);
                    d = std::max(d, std::min(delta, 1 - delta));
                }
                seen |= d < 1e-6;
            }
            if (!seen) found.push_back(p);
        }
    return found;
}

// The density on the cell's own grid: value (gx, gy, gz) at fractional (gx, gy, gz) / n.
std::vector<float> density(const structure& s, int n, bool noise) {
    const double ca = std::cos(s.alpha * DEGREE), cb = std::cos(s.beta * DEGREE),
                 cg = std::cos(s.gamma * DEGREE);
    // The metric tensor gives squared distances from fractional differences.
    const double g[3][3] = {{s.a * s.a, s.a * s.b * cg, s.a * s.c * cb},
                            {s.a * s.b * cg, s.b * s.b, s.b * s.c * ca},
                            {s.a * s.c * cb, s.b * s.c * ca, s.c * s.c}};
    // A sphere of radius r reaches r times the reciprocal edge along each fractional axis.
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                       g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    const double reciprocal[3] = {std::sqrt((g[1][1] * g[2][2] - g[1][2] * g[1][2]) / det),
                                  std::sqrt((g[0][0] * g[2][2] - g[0][2] * g[0][2]) / det),
                                  std::sqrt((g[0][0] * g[1][1] - g[0][1] * g[0][1]) / det)};
    constexpr double width = 0.38, cutoff = 1.7; // Angstrom

    const std::size_t points = static_cast<std::size_t>(n) * n * n;
    std::vector<double> rho(points, 0.0);
    for (const atom_site& site : s.atoms) {
        const double height = electrons(site.element) * site.occupancy;
        for (const auto& p : images(s, site)) {
            int low[3], high[3];
            for (int d = 0; d < 3; ++d) {
                low[d] = static_cast<int>(std::floor((p[d] - cutoff * reciprocal[d]) * n));
                high[d] = static_cast<int>(std::ceil((p[d] + cutoff * reciprocal[d]) * n));
            }
            for (int gz = low[2]; gz <= high[2]; ++gz)
                for (int gy = low[1]; gy <= high[1]; ++gy)
                    for (int gx = low[0]; gx <= high[0]; ++gx) {
                        const double f[3] = {double(gx) / n - p[0], double(gy) / n - p[1],
                                             double(gz) / n - p[2]};
                        double d2 = 0;
                        for (int i = 0; i < 3; ++i)
                            for (int j = 0; j < 3; ++j) d2 += f[i] * g[i][j] * f[j];
                        if (d2 > cutoff * cutoff) continue;
                        const std::size_t at = static_cast<std::size_t>((gx % n + n) % n) +
                                               static_cast<std::size_t>((gy % n + n) % n) * n +
                                               static_cast<std::size_t>((gz % n + n) % n) * n * n;
                        rho[at] += height * std::exp(-d2 / (2 * width * width));
                    }
        }
    }

    std::vector<float> values(points);
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto uniform = [&state] { // in [-0.5, 0.5)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (std::size_t i = 0; i < points; ++i) {
        if (!noise) {
            values[i] = static_cast<float>(rho[i] + uniform() * 0.6);
            continue;
        }
        // The sum of three uniform numbers: sigma 0.5 before the factor, tails to 1.5.
        const double spread = uniform() + uniform() + uniform();
        values[i] = static_cast<float>(0.25 * rho[i] + 4.0 * spread);
    }
    return values;
}

std::string record(std::string text) {
    text.resize(80, ' ');
    return text + "\r\n";
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

bool write_file(const std::string& name, const std::string& bytes) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    const bool ok =
        out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr && std::fclose(out) != 0) return false;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", name.c_str());
    return ok;
}

bool write_experiment(const structure& s, const std::string& name, const std::string& file) {
    std::string text;
    text += record(format("     VERSION   1   peld benchmark: %s", name.c_str()));
    text += record(format("DESCR    %s", s.description));
    text += record("EXPR  NPHAS    1    0    0    0    0    0    0    0    0");
    text += record(format("CRS1    PNAM  %s", name.c_str()));
    text += record(format("CRS1   NATOM%5d", static_cast<int>(s.atoms.size())));
    text += record(format("CRS1  ABC   %10.6f%10.6f%10.6f    N    0", s.a, s.b, s.c));
    text += record("CRS1  ABCSIG  0.000100  0.000100  0.000100");
    text += record(format("CRS1  ANGLES%10.4f%10.4f%10.4f", s.alpha, s.beta, s.gamma));
    text += record("CRS1  ANGSIG    0.0000    0.0000    0.0000");
    int number = 0;
    for (const atom_site& site : s.atoms) {
        ++number;
        const int multiplicity = static_cast<int>(images(s, site).size());
        text += record(format("CRS1  AT%3dA  %.2s      %10.6f%10.6f%10.6f%10.6f%-10s%2d 000",
                              number, site.element, site.x, site.y, site.z, site.occupancy,
                              site.label, multiplicity));
        text += record(format("CRS1  AT%3dB  0.010000%52sI", number, ""));
    }
    text += record(format("CRS1  SG SYM  %s", s.space_group));
    return write_file(file, text);
}

// The cell axis (0 = x, 1 = y, 2 = z) that each grid direction (across, down, section) follows.
std::array<int, 3> axes_of(int msect) {
    if (msect == 1) return {1, 2, 0};
    if (msect == 2) return {2, 0, 1};
    return {0, 1, 2};
}

bool write_map(const structure& s, int n, const std::string& name, const std::string& file,
               bool noise) {
    const std::vector<float> rho = density(s, n, noise);
    const std::array<int, 3> axes = axes_of(s.msect);
    std::array<std::int32_t, 3> origin{};
    for (int d = 0; d < 3; ++d) origin[d] = s.origin_eighths[d] * n / 8;
    const std::int32_t nrho = n * n;

    peld::test::map_spec source;
    source.phase = name;
    if (noise) source.maptyp = "DELF";
    source.title = format(noise ? "Benchmark noisy difference map, %d^3 points"
                                : "Benchmark density, %d^3 points",
                          n);
    source.nxyzi = {n, n, n};
    source.nxyzo = origin;
    source.nxyzt = {n, n, n};
    source.msect = s.msect;
    source.nrho = nrho;
    source.record_size = RECORD;
    source.junk = 0; // a clean file, as GSAS writes it
    source.sections.assign(static_cast<std::size_t>(n), std::vector<float>(std::size_t(nrho)));
    float rmin = rho[0], rmax = rho[0];
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        float* at = source.sections[static_cast<std::size_t>(k)].data();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::array<int, 3> index = {i, j, k};
                std::array<std::size_t, 3> cell{}; // grid position along x, y, z
                for (int d = 0; d < 3; ++d)
                    cell[axes[d]] = static_cast<std::size_t>(((index[d] + origin[d]) % n + n) % n);
                const float v = rho[cell[0] + cell[1] * n + cell[2] * n * n];
                rmin = std::min(rmin, v), rmax = std::max(rmax, v), sum += v;
                *at++ = v;
            }
    }
    source.rmax = rmax;
    source.rmin = rmin;
    source.srho = static_cast<float>(sum / (double(nrho) * n));
    const std::string bytes = peld::test::build_map(source);
    if (!write_file(file, bytes)) return false;
    std::printf("%s: %d x %d x %d points, msect %d, origin (%d, %d, %d), density %.3f to %.3f\n",
                file.c_str(), n, n, n, s.msect, origin[0], origin[1], origin[2], rmin, rmax);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool noise = argc > 1 && std::strcmp(argv[1], "--noise") == 0;
    const int first = noise ? 2 : 1;
    if (argc < first + 1) {
        std::fprintf(stderr, "usage: make_bench_maps [--noise] folder [N ...]\n");
        return 2;
    }
    const std::string folder = std::string(argv[first]) + "/";
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {96, 192};
    for (int n : sizes) {
        if (n < 2 || n > 1024) {
            std::fprintf(stderr, "make_bench_maps: a size must be 2 to 1024\n");
            return 2;
        }
        if (noise) {
            const std::string name = "noise" + std::to_string(n);
            if (!write_map(orthogonal_structure(), n, name, folder + name + ".delf", true) ||
                !write_experiment(orthogonal_structure(), name, folder + name + ".exp"))
                return 1;
            continue;
        }
        for (const structure& s : {orthogonal_structure(), triclinic_structure()}) {
            const std::string name = s.name + std::to_string(n);
            if (!write_map(s, n, name, folder + name + ".fclc", false) ||
                !write_experiment(s, name, folder + name + ".exp"))
                return 1;
        }
    }
    return 0;
}
