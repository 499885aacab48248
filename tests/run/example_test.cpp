// The bundled alpha-quartz example: its map has the symmetry its experiment file names, and
// through the built program the resampled outputs carry the density on the faces of the map (the
// cosine of a right angle is -5.1e-12 with the program's radian constant, which puts the first
// Cartesian planes a hair below the map).
#include "geometry/space_group.hpp"
#include "input/experiment_file.hpp"
#include "input/map_reader.hpp"
#include "input/space_group_record.hpp"

#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace peld {
namespace {

std::string converted(const char* option, const char* extension) {
    test::temp_folder folder;
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        std::filesystem::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
    const test::run_result run = test::run_binary(folder.path(), {option, "quartz"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return test::read_text_output(folder.file(std::string("quartz") + extension));
}

// The operations peld derives from the example's SG SYM record.
space_group_setting example_group() {
    std::filebuf file;
    EXPECT_TRUE(file.open(PELD_EXAMPLES "/quartz.exp", std::ios::in | std::ios::binary));
    const std::optional<std::string> symbol = read_space_group_symbol(file, 1);
    EXPECT_EQ(symbol, "P 32 2 1");
    const std::optional<space_group_setting> group = find_space_group(symbol.value_or(""));
    EXPECT_TRUE(group.has_value());
    return group.value_or(p1_setting());
}

TEST(Example, AtomsSitOnThePositionsOfItsSpaceGroup) {
    const space_group_setting group = example_group();
    EXPECT_EQ(group.number, 154);
    ASSERT_EQ(group.operations.size(), 6u);

    std::filebuf file;
    ASSERT_TRUE(file.open(PELD_EXAMPLES "/quartz.exp", std::ios::in | std::ios::binary));
    const std::vector<exp_phase> phases = read_exp_phases(file);
    ASSERT_EQ(phases.size(), 1u);
    const std::vector<atom_record>& atoms = phases[0].crystal.atoms;
    ASSERT_EQ(atoms.size(), 2u);
    // Si on the twofold axis along a at z = 1/6 has three images; O, on no symmetry element,
    // six. (The file gives 1/6 to six decimals.)
    const std::size_t expected_images[] = {3, 6};
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        SCOPED_TRACE(atoms[a].label);
        const std::array<double, 3> x = {atoms[a].x, atoms[a].y, atoms[a].z};
        std::vector<std::array<double, 3>> images;
        for (const symmetry_op& op : group.operations) {
            std::array<double, 3> image{};
            for (std::size_t r = 0; r < 3; ++r) {
                image[r] = op.tran[r] / 24.0;
                for (std::size_t c = 0; c < 3; ++c) image[r] += op.rot[r][c] * x[c];
            }
            const bool seen = std::any_of(images.begin(), images.end(), [&](const auto& other) {
                for (std::size_t r = 0; r < 3; ++r) {
                    const double d = image[r] - other[r];
                    if (std::abs(d - std::round(d)) > 1e-5) return false;
                }
                return true;
            });
            if (!seen) images.push_back(image);
        }
        EXPECT_EQ(images.size(), expected_images[a]);
    }
}

// Every value of the map equals the value at each of its images under the operations, and the
// map's far faces repeat its near ones. The density is made in double precision and stored as
// 32-bit reals, so equivalent points may differ in the last bit of their value at most.
TEST(Example, MapIsInvariantUnderTheOperationsOfItsSpaceGroup) {
    const space_group_setting group = example_group();
    std::filebuf file;
    ASSERT_TRUE(file.open(PELD_EXAMPLES "/quartz.fclc", std::ios::in | std::ios::binary));
    const fourier_map map = read_fourier_map(file);
    const map_header& h = map.header;
    // Across x, down y, sections z; one period and the far faces, from the origin.
    ASSERT_EQ(h.msect, 3);
    ASSERT_EQ(h.nxyzi, (std::array<std::int32_t, 3>{20, 20, 24}));
    ASSERT_EQ(h.nxyzo, (std::array<std::int32_t, 3>{0, 0, 0}));
    ASSERT_EQ(h.nxyzt, (std::array<std::int32_t, 3>{21, 21, 25}));
    const auto n = h.nxyzi;
    const auto value = [&](std::array<int, 3> g) {
        return map.sections[static_cast<std::size_t>(g[2])]
            .values[static_cast<std::size_t>(g[0] + h.nxyzt[0] * g[1])];
    };
    const auto same = [](float a, float b) {
        return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::abs(a));
    };
    int differ = 0;
    std::array<int, 3> g{};
    for (g[2] = 0; g[2] < h.nxyzt[2]; ++g[2])
        for (g[1] = 0; g[1] < h.nxyzt[1]; ++g[1])
            for (g[0] = 0; g[0] < h.nxyzt[0]; ++g[0]) {
                const float v = value(g);
                for (const symmetry_op& op : group.operations) {
                    std::array<int, 3> image{};
                    for (std::size_t r = 0; r < 3; ++r) {
                        // a and b have the same divisions, so the rotations stay on the grid.
                        int index = op.tran[r] * n[r] / 24;
                        for (std::size_t c = 0; c < 3; ++c) index += op.rot[r][c] * g[c];
                        image[r] = ((index % n[r]) + n[r]) % n[r];
                    }
                    if (!same(v, value(image)) && ++differ <= 10)
                        ADD_FAILURE()
                            << "(" << g[0] << ", " << g[1] << ", " << g[2] << "): " << v
                            << ", its image under " << ccp4_triplet(op) << ": " << value(image);
                }
            }
    EXPECT_EQ(differ, 0);
}

// The Si atom at fractional (0.4697, 0, 1/6) lies on the plane y = 0: the first y samples of
// the x-y planes near z = 1/6 reach its density (about 14 e/A^3 at the centre). No atom lies on
// the plane z = 0, but two O atoms lie 0.0475 of c (0.26 A) on either side of it (z = -z0 + 1/3
// and z0 + 2/3 for z0 = 0.2858), above (0.1466, 0.7331) and (0.7331, 0.1466). The XD sample
// nearest the first, 0.12 A from it, lies between the map points (0.15, 0.75) and (0.20, 0.75),
// 0.08 and 0.23 A from it, where the O atom alone gives 8 exp(-d^2 / (2 0.45^2)) = 6.7 and 6.0
// e/A^3 for the distances d in space: the first plane holds more than 5.
TEST(Example, ResampledFilesCarryTheDensityOfTheFirstPlanes) {
    // XD: counts, then the values x fastest, y, then z; the first row of each plane is y = ymin.
    {
        const std::string text = converted("-xd", ".grd");
        std::istringstream in(text.substr(text.find("Dimensions\n") + 11));
        long nx = 0, ny = 0, nz = 0;
        in >> nx >> ny >> nz;
        std::istringstream values(text.substr(text.find("! Values") + 8));
        double first_row_max = 0, first_plane_max = 0;
        for (long k = 0; k < nz; ++k)
            for (long j = 0; j < ny; ++j)
                for (long i = 0; i < nx; ++i) {
                    double v = 0;
                    ASSERT_TRUE(values >> v);
                    if (j == 0) first_row_max = std::max(first_row_max, v);
                    if (k == 0) first_plane_max = std::max(first_plane_max, v);
                }
        EXPECT_GT(first_row_max, 5.0);
        EXPECT_GT(first_plane_max, 5.0);
    }
    // Marching Cubes: the counts after SIZE, then a block per z plane, x slowest, y fastest.
    {
        const std::string text = converted("-march", ".fou");
        std::istringstream in(text.substr(text.find("SIZE \n") + 6));
        long nx = 0, ny = 0, nz = 0;
        in >> nx >> ny >> nz;
        double first_y_max = 0;
        std::string word;
        for (long k = 0; k < nz; ++k) {
            long count = 0;
            in >> word >> count;
            ASSERT_EQ(word, "BLOCK");
            ASSERT_EQ(count, nx * ny);
            for (long i = 0; i < nx; ++i)
                for (long j = 0; j < ny; ++j) {
                    double v = 0;
                    ASSERT_TRUE(in >> v);
                    if (j == 0) first_y_max = std::max(first_y_max, v);
                }
        }
        EXPECT_GT(first_y_max, 5.0);
    }
}

} // namespace
} // namespace peld
