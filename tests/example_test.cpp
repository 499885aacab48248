// The bundled alpha-quartz example through the built program: the resampled outputs carry the
// density on the faces of the map (the cosine of a right angle is -5.1e-12 with the program's
// radian constant, which puts the first Cartesian planes a hair below the map).
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// The Si atom at fractional (0.4697, 0, z) lies on the plane y = 0: the first y samples of
// the first x-y plane that holds it reach its density (about 14 e/A^3 at the centre).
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
