// PyMOL, a viewer that ignores a map's symmetry, loads the -cell map of the bundled quartz
// example: it shows one whole period of the cell, from the origin to one grid step short of the
// far corner, with the cell and space group of the experiment file and every value of the
// example's own map at its place.
#include "input/map_reader.hpp"

#include "mrcfile_check.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace peld {
namespace {

TEST(PymolMap, LoadsTheWholeCellOfTheExample) {
    const std::string pymol = test::pymol_command();
    if (pymol.empty()) GTEST_SKIP() << "no PyMOL";

    test::temp_folder folder;
    for (const char* file : {"quartz.exp", "quartz.fclc"})
        std::filesystem::copy_file(std::string(PELD_EXAMPLES "/") + file, folder.file(file));
    const test::run_result run =
        test::run_binary(folder.path(), {"-ccp4", "-cell", "-o", "cell.ccp4", "quartz"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");

    std::filebuf file;
    ASSERT_TRUE(file.open(folder.file("quartz.fclc"), std::ios::in | std::ios::binary));
    const fourier_map map = read_fourier_map(file);
    const map_header& h = map.header;
    // Across x, down y, sections z, from the origin: the period's point (i, j, k) is the map's.
    ASSERT_EQ(h.msect, 3);
    ASSERT_EQ(h.nxyzo, (std::array<std::int32_t, 3>{0, 0, 0}));
    const auto n = h.nxyzi;

    // The cell of quartz.exp; a along x, b in the x-y plane at gamma = 120 degrees from a, c
    // along z. The map's last point is at (n - 1) / n of each edge.
    const double a = 4.9137, c = 5.4047, gamma = 120.0 * std::numbers::pi / 180.0;
    const double fx = (n[0] - 1.0) / n[0], fy = (n[1] - 1.0) / n[1], fz = (n[2] - 1.0) / n[2];
    std::ofstream expected(folder.file("expected.txt"));
    char line[160];
    std::snprintf(line, sizeof line,
                  "cell 4.9137 4.9137 5.4047 90 90 120\ngroup P 32 2 1\npoints %d %d %d\n"
                  "extent 0 0 0 %.6f %.6f %.6f\n",
                  n[0], n[1], n[2], a * fx + a * std::cos(gamma) * fy, a * std::sin(gamma) * fy,
                  c * fz);
    expected << line;
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                const float v = map.sections[static_cast<std::size_t>(k)]
                                    .values[static_cast<std::size_t>(i + h.nxyzt[0] * j)];
                std::snprintf(line, sizeof line, "point %d %d %d %.9g\n", i, j, k,
                              static_cast<double>(v));
                expected << line;
            }
    expected.close();

    const std::string told =
        test::output_of(pymol + " '" PELD_CHECKS_FOLDER "/pymol_map_check.py' -- '" +
                        folder.file("cell.ccp4") + "' '" + folder.file("expected.txt") + "'");
    EXPECT_NE(told.find("pymol check: ok, 9600 points"), std::string::npos) << told;
    EXPECT_EQ(told.find("fault"), std::string::npos) << told;
    test::expect_valid_mrc({folder.file("cell.ccp4")});
}

} // namespace
} // namespace peld
