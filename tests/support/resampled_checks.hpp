#pragma once
// Checks of the resampled files that more than one suite makes: the kryptonite fixture's Marching
// Cubes and XD files, worked out by hand (see resample_fixture.hpp), and splitting helpers.
#include "resample_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace peld::test {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What follows "! Values" in an XD grid file, split at the line ends.
inline std::vector<std::string> value_lines(const std::string& text) {
    const std::size_t at = text.find("! Values");
    EXPECT_NE(at, std::string::npos);
    std::vector<std::string> lines;
    std::size_t from = at + 8;
    while (from < text.size()) {
        EXPECT_EQ(text[from], '\n');
        const std::size_t end = std::min(text.find('\n', from + 1), text.size());
        lines.push_back(text.substr(from + 1, end - from - 1));
        from = end;
    }
    return lines;
}

// The kryptonite fixture's file: matrix, cell, box, counts and every sample that lies clearly
// inside or outside the map, then the atom count and the first atom's record.
inline void check_kryptonite_fou(const std::string& text, int natoms) {
    const auto lines = lines_of(text);
    using box = kryptonite_box;
    const std::size_t values = std::size_t{box::nx} * box::ny * box::nz;
    const std::size_t header_lines = 2 + 12 + 1 + 6 + 1 + 12 + 1 + 3;
    ASSERT_EQ(lines.size(), header_lines + box::nz * 2 + values + 3 + 14 * std::size_t(natoms));
    EXPECT_EQ(lines[2], "     6.76349306 ");  // a
    EXPECT_EQ(lines[4], "    -4.30949545 ");  // c cos(beta)
    EXPECT_EQ(lines[10], "     6.36823463 "); // c sin(beta)
    const std::vector<std::string> cell(lines.begin() + 15, lines.begin() + 21);
    EXPECT_EQ(cell, (std::vector<std::string>{"     6.76349306 ", "    13.80301380 ",
                                              "     7.68935394 ", "     1.57079633 ",
                                              "     2.16572494 ", "     1.57079633 "}));
    const std::vector<std::string> l14(lines.begin() + 22, lines.begin() + 34);
    EXPECT_EQ(l14,
              (std::vector<std::string>{
                  "    -4.30949545 ", "     1.69087327 ", "     6.76349306 ", "     1.00000000 ",
                  "    -0.00000000 ", "     1.72537673 ", "     6.90150690 ", "     1.00000000 ",
                  "     0.00000000 ", "     1.92233849 ", "     6.36823463 ", "     1.00000000 "}));
    EXPECT_EQ(lines[35], "       7 ");
    EXPECT_EQ(lines[36], "       5 ");
    EXPECT_EQ(lines[37], "       4 ");

    std::size_t at = header_lines;
    int inside = 0, outside = 0;
    for (int p = 0; p < box::nz; ++p) {
        EXPECT_EQ(lines[at++], "BLOCK ");
        EXPECT_EQ(lines[at++], "      35 ");
        for (int m = 0; m < box::nx; ++m)
            for (int n = 0; n < box::ny; ++n) {
                const double value = std::stod(lines[at++]);
                const auto expected =
                    kryptonite_density(box::xmin + m * box::xstep, box::ymin + n * box::ystep,
                                       box::zmin + p * box::zstep);
                if (!expected) continue;
                EXPECT_NEAR(value, *expected, 1e-4) << m << ' ' << n << ' ' << p;
                ++(*expected == 0.0 ? outside : inside);
            }
    }
    EXPECT_GE(inside, 20);
    EXPECT_GE(outside, 20);
    // A sample worked through: x = xmin + 4 xstep = 2.45399, y = ystep, z = zstep give
    // fz = 1.92234 / 6.36823 = 0.30186, fy = 0.125, fx = (2.45399 + 4.30950 x 0.30186) / 6.76349
    // = 0.555168, so 1 + 8 fx + 24 fy + 20 fz = 14.47862.
    EXPECT_NEAR(std::stod(lines[header_lines + (2 + 35) + 2 + 4 * 5 + 1]), 14.47862, 1e-4);

    EXPECT_EQ(lines[at++], "LIST5 ");
    EXPECT_EQ(lines[at++], (natoms < 10 ? "       " : "      ") + std::to_string(natoms) + " ");
    EXPECT_EQ(lines[at++], "      14 ");
    const std::vector<std::string> first_atom(lines.begin() + long(at),
                                              lines.begin() + long(at) + 14);
    EXPECT_EQ(first_atom,
              (std::vector<std::string>{"LI ", "     1.00000000", "     1.00000000",
                                        "     0.00000000", "     0.45707601", "     0.19926700",
                                        "     0.12331800", "     0.00000000", "     0.00000000",
                                        "     0.00000000", "     0.00000000", "     0.00000000",
                                        "     0.00000000", "     0.00000000"}));
}

// The kryptonite fixture's file: counts, origin, extents, the first atom's line and every sample
// that lies clearly inside or outside the map.
inline void check_kryptonite_grd(const std::string& text, int natoms) {
    using box = kryptonite_box;
    std::istringstream in(text);
    std::string line;
    for (int n = 0; n < 4; ++n) std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "              7              5              4");
    std::getline(in, line);
    EXPECT_EQ(line, "   -4.30950E+00   -6.12351E-11    0.00000E+00");
    std::getline(in, line);
    // 6.76349 + 4.30950, b / 2, c sin(beta)
    EXPECT_EQ(line, "    11.0730         6.9015         6.3682    ");
    std::getline(in, line);
    EXPECT_EQ(line, "! Objects");
    std::getline(in, line);
    EXPECT_EQ(std::stoi(line), natoms);
    // Li1 at (0.457076, 0.199267, 0.123318): x = a fx + c cos(beta) fz = 2.55999,
    // y = b fy = 2.75049, z = c sin(beta) fz = 0.78532.
    std::getline(in, line);
    EXPECT_EQ(line, "Li1         2.55999   2.75049   0.78532 ATOM");

    const auto lines = value_lines(text);
    ASSERT_EQ(lines.size(), std::size_t{box::ny} * box::nz * 2); // rows of 7: six and one
    int inside = 0, outside = 0;
    for (int p = 0; p < box::nz; ++p)
        for (int n = 0; n < box::ny; ++n) {
            const std::string row = lines[std::size_t(2 * (p * box::ny + n))] +
                                    lines[std::size_t(2 * (p * box::ny + n) + 1)];
            ASSERT_EQ(row.size(), 13u * box::nx);
            for (int m = 0; m < box::nx; ++m) {
                const double value = std::stod(row.substr(std::size_t(13 * m), 13));
                const auto expected =
                    kryptonite_density(box::xmin + m * box::xstep, box::ymin + n * box::ystep,
                                       box::zmin + p * box::zstep);
                if (!expected) continue;
                EXPECT_NEAR(value, *expected, 2e-3) << m << ' ' << n << ' ' << p;
                ++(*expected == 0.0 ? outside : inside);
            }
        }
    EXPECT_GE(inside, 20);
    EXPECT_GE(outside, 20);
    // The sample worked through in the Marching Cubes test: x = xmin + 4 xstep, y = ystep,
    // z = zstep gives 14.47862.
    EXPECT_EQ(lines[2 * (1 * box::ny + 1)].substr(13 * 4, 13), "   1.4479E+01");
}

} // namespace peld::test
