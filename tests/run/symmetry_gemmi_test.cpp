// The space group's CCP4 maps read back by gemmi. Each fixture is a GSAS map of the brick that
// gemmi gives for the asymmetric unit of its group, whose value at a grid point names the point's
// orbit under gemmi's own operations, so that every point of the cell has exactly one right
// value: that of its symmetry-equivalent points in the map. peld converts it twice, with -cell and
// without; ccp4_symmetry_check.py has gemmi read both, expand the second by its space group, and
// compare every point of the cell.
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"

#include <gemmi/asumask.hpp>
#include <gemmi/symmetry.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace peld {
namespace {

using ints = std::array<int, 3>;

struct group_case {
    const char* symbol; // as GSAS writes it in the experiment file
    const char* gemmi_name;
    std::array<double, 6> cell;
    std::int32_t msect;
    ints sampling; // divisions along a, b, c
};

// The cell axis (0 a, 1 b, 2 c) that the across, down and section directions follow.
ints axes_of(std::int32_t msect) {
    return msect == 1 ? ints{1, 2, 0} : msect == 2 ? ints{2, 0, 1} : ints{0, 1, 2};
}

int wrapped(long long index, int n) {
    return static_cast<int>(((index % n) + n) % n);
}

// The orbit of grid point g (along a, b, c) under the operations, as the number of its first
// point in the order x fastest, then y, then z; plus 1, so that no value is 0 (the value -cell
// gives a point that no image reaches).
float orbit_value(const gemmi::GroupOps& ops, const ints& n, const ints& g) {
    long long first = -1;
    for (const gemmi::Op& op : ops) {
        ints image{};
        for (int r = 0; r < 3; ++r) {
            // rot and tran in 24ths; an image off the grid is a grid the group does not fit.
            long long twenty_fourths = static_cast<long long>(op.tran[r]) * n[r];
            for (int c = 0; c < 3; ++c) {
                const long long step = static_cast<long long>(op.rot[r][c]) * g[c] * n[r];
                EXPECT_EQ(step % n[c], 0) << op.triplet();
                twenty_fourths += step / n[c];
            }
            EXPECT_EQ(twenty_fourths % 24, 0) << op.triplet();
            image[r] = wrapped(twenty_fourths / 24, n[r]);
        }
        const long long number =
            image[0] + n[0] * (image[1] + static_cast<long long>(n[1]) * image[2]);
        if (first < 0 || number < first) first = number;
    }
    return static_cast<float>(first + 1);
}

TEST(SymmetryGemmi, WholeCellsAndGemmisOwnExpansionAgree) {
    const std::string python = test::python_with_gemmi();
    if (python.empty()) GTEST_SKIP() << "no python3 with gemmi";
    const std::string gemmi_program = test::gemmi_program(); // optional: `gemmi map`

    const group_case cases[] = {
        {"P 21/c", "P 1 21/c 1", {5.1234, 7.3, 9.25, 90, 104.55, 90}, 1, {8, 12, 10}},
        {"P n m a", "P n m a", {10.2, 6.1, 4.7, 90, 90, 90}, 2, {12, 8, 10}},
        {"P 63/m", "P 63/m", {9.4, 9.4, 6.9, 90, 90, 120}, 3, {12, 12, 8}},
        {"I a 3 d", "I a -3 d", {12.3, 12.3, 12.3, 90, 90, 90}, 3, {16, 16, 16}},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(c.gemmi_name);
        ASSERT_NE(sg, nullptr);
        const gemmi::GroupOps ops = sg->operations();
        const gemmi::AsuBrick brick = gemmi::find_asu_brick(sg);

        // The map: grid indices 0 up to the brick's upper face along each axis (with the face
        // when the brick holds it).
        const ints n = c.sampling;
        ints count{};
        for (int r = 0; r < 3; ++r) {
            const int upper = brick.size[r] * n[r];
            count[r] = brick.incl[r] ? upper / 24 + 1 : (upper + 23) / 24;
        }
        const ints axes = axes_of(c.msect);
        test::map_spec map;
        map.phase = "asymmetric";
        map.title = std::string("asymmetric unit of ") + c.symbol;
        map.msect = c.msect;
        for (int d = 0; d < 3; ++d) {
            map.nxyzi[d] = n[axes[d]];
            map.nxyzt[d] = count[axes[d]];
            map.nxyzo[d] = 0;
        }
        for (int k = 0; k < map.nxyzt[2]; ++k) {
            std::vector<float> section;
            for (int j = 0; j < map.nxyzt[1]; ++j)
                for (int i = 0; i < map.nxyzt[0]; ++i) {
                    ints g{};
                    g[axes[0]] = i, g[axes[1]] = j, g[axes[2]] = k;
                    section.push_back(orbit_value(ops, n, g));
                }
            map.sections.push_back(section);
        }
        ASSERT_LT(map.nxyzt[0] * map.nxyzt[1] * map.nxyzt[2], n[0] * n[1] * n[2] / 2);

        test::temp_folder folder;
        test::write_file(folder.file("asu.fclc"), test::build_map(map));
        auto records =
            test::phase_records(1, "asymmetric", c.cell, {{"C ", 0.1, 0.2, 0.3, 1, "C1"}});
        records.push_back(std::string("CRS1  SG SYM  ") + c.symbol);
        test::write_file(folder.file("asu.exp"), test::build_exp(records));
        for (const auto& arguments :
             {std::vector<std::string>{"-ccp4", "-cell", "-o", "cell.ccp4", "asu"},
              std::vector<std::string>{"-ccp4", "-o", "own.ccp4", "asu"}}) {
            const test::run_result run = test::run_binary(folder.path(), arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out + run.err, ""); // every point of the cell is reached
        }

        std::ofstream expected(folder.file("expected.txt"));
        expected << "group " << sg->xhm() << "\nsampling " << n[0] << ' ' << n[1] << ' ' << n[2]
                 << '\n';
        ints g{};
        for (g[2] = 0; g[2] < n[2]; ++g[2])
            for (g[1] = 0; g[1] < n[1]; ++g[1])
                for (g[0] = 0; g[0] < n[0]; ++g[0]) {
                    char line[80];
                    std::snprintf(line, sizeof line, "point %d %d %d %.9g\n", g[0], g[1], g[2],
                                  static_cast<double>(orbit_value(ops, n, g)));
                    expected << line;
                }
        expected.close();

        const std::string command = python + " '" PELD_CHECKS_FOLDER "/ccp4_symmetry_check.py' '" +
                                    folder.file("cell.ccp4") + "' '" + folder.file("own.ccp4") +
                                    "' '" + folder.file("expected.txt") + "' " + gemmi_program +
                                    " > '" + folder.file("check.txt") + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file(folder.file("check.txt"));
        test::expect_valid_mrc({folder.file("cell.ccp4"), folder.file("own.ccp4")});
    }
}

} // namespace
} // namespace peld
