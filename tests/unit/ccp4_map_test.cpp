// The CCP4/MRC map: its header decoded word by word for a fixture worked out by hand, the values
// in storage order, and the files read back by gemmi, a library that density viewers and
// refinement programs rely on, and by mrcfile's validator, which holds the header to MRC 2014.
#include "model/little_endian.hpp"

#include "catch_fatal.hpp"
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace peld {
namespace {

struct written_map {
    std::string bytes;
    std::int32_t word(int n) const { // 1-based, as the format numbers its words
        return decode_i32_le(reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * (n - 1));
    }
    float real(int n) const { return std::bit_cast<float>(word(n)); }
    std::string text(int n, std::size_t size) const { return bytes.substr(4 * (n - 1), size); }
};

fourier_map map_of(map_header header, const std::vector<std::vector<float>>& values) {
    fourier_map map;
    header.axes = *axes_of_msect(header.msect);
    map.header = header;
    for (const auto& section : values) map.sections.push_back({section, {}});
    return map;
}

written_map write_ccp4(const crystal_model& model, const fourier_map& map) {
    return {test::written(output_format::ccp4, map, model)};
}

void expect_valid_mrc(const std::vector<written_map>& maps) {
    test::maps_to_validate files;
    for (const written_map& m : maps) files.add(m.bytes);
    files.expect_valid();
}

// Three across, two down, two sections. The twelve values have mean 5 and a deviation of
// exactly 2 about it: squares 9 1 16 1 0 4 4 4 0 1 4 4 sum to 48 = 12 x 4. Their root mean
// square about zero would be sqrt(344 / 12) instead.
map_header small_header(std::int32_t msect) {
    map_header h;
    h.title = "quartz difference map   ";
    h.maptyp = "DELF";
    h.nxyzi = {10, 12, 8};
    h.nxyzo = {-1, 2, 3};
    h.nxyzt = {3, 2, 2};
    h.msect = msect;
    h.nrho = 6;
    return h;
}
const std::vector<std::vector<float>> SMALL_VALUES = {{2, 4, 9, 4, 5, 7}, {3, 7, 5, 4, 7, 3}};

struct axis_case {
    std::int32_t msect;
    std::array<std::int32_t, 3> sampling; // NX, NY, NZ
    std::array<std::int32_t, 3> axes;     // MAPC, MAPR, MAPS
};

TEST(Ccp4Map, HeaderWordsForEachSectionDirection) {
    // nxyzi = (10, 12, 8) across, down, section. msect 1: across y, down z, sections x.
    const axis_case cases[] = {
        {1, {8, 10, 12}, {2, 3, 1}},
        {2, {12, 8, 10}, {3, 1, 2}},
        {3, {10, 12, 8}, {1, 2, 3}},
    };
    crystal_model model;
    model.cell = {4.916f, 4.916f, 5.4054f, 90.0f, 90.0f, 120.0f};
    std::vector<written_map> maps;
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.msect);
        const written_map& m =
            maps.emplace_back(write_ccp4(model, map_of(small_header(c.msect), SMALL_VALUES)));
        ASSERT_EQ(m.bytes.size(), 1024u + 80u + 4u * 12u);
        EXPECT_EQ(m.word(1), 3); // NC, NR, NS
        EXPECT_EQ(m.word(2), 2);
        EXPECT_EQ(m.word(3), 2);
        EXPECT_EQ(m.word(4), 2); // mode: 32-bit reals
        EXPECT_EQ(m.word(5), -1);
        EXPECT_EQ(m.word(6), 2);
        EXPECT_EQ(m.word(7), 3);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(m.word(8 + axis), c.sampling[axis]) << "N" << char('X' + axis);
            EXPECT_EQ(m.word(17 + axis), c.axes[axis]) << "MAPC, MAPR, MAPS " << axis;
        }
        EXPECT_EQ(m.real(11), 4.916f);
        EXPECT_EQ(m.real(12), 4.916f);
        EXPECT_EQ(m.real(13), 5.4054f);
        EXPECT_EQ(m.real(14), 90.0f);
        EXPECT_EQ(m.real(15), 90.0f);
        EXPECT_EQ(m.real(16), 120.0f);
        EXPECT_EQ(m.real(20), 2.0f); // DMIN, DMAX, DMEAN
        EXPECT_EQ(m.real(21), 9.0f);
        EXPECT_EQ(m.real(22), 5.0f);
        EXPECT_EQ(m.word(23), 1);         // P1
        EXPECT_EQ(m.word(24), 80);        // its one symmetry record
        EXPECT_EQ(m.text(27, 4), "CCP4"); // EXTTYP: the records are CCP4's symmetry operations
        for (int n = 25; n <= 52; ++n) {  // NVERSION of MRC 2014, EXTTYP (above) and zeros
            if (n != 27) {
                EXPECT_EQ(m.word(n), n == 28 ? 20140 : 0) << "word " << n;
            }
        }
        EXPECT_EQ(m.text(53, 4), "MAP ");
        EXPECT_EQ(m.text(54, 4), std::string("\x44\x41\0\0", 4));
        EXPECT_EQ(m.real(55), 2.0f); // RMS about the mean
        EXPECT_EQ(m.word(56), 1);
        EXPECT_EQ(m.text(57, 80), "peld DELF: quartz difference map" + std::string(48, ' '));
        EXPECT_EQ(m.text(77, 720), std::string(720, ' '));
        // Section 0 then 1, each row after row, columns fastest: the order of the sections.
        EXPECT_EQ(m.text(257, 80), "X,Y,Z" + std::string(75, ' '));
        for (int i = 0; i < 12; ++i) EXPECT_EQ(m.real(277 + i), SMALL_VALUES[i / 6][i % 6]) << i;
    }
    expect_valid_mrc(maps);
}

crystal_model cubic_cell() {
    crystal_model model;
    model.cell = {10, 10, 10, 90, 90, 90};
    return model;
}

TEST(Ccp4Map, EmptyMap) {
    map_header h = small_header(3);
    h.nxyzt = {3, 2, 0};
    const written_map m = write_ccp4(cubic_cell(), map_of(h, {}));
    ASSERT_EQ(m.bytes.size(), 1024u + 80u);
    EXPECT_EQ(m.word(3), 0);
    // Nothing to take statistics of: the format's markers for "not determined".
    EXPECT_LT(m.real(21), m.real(20));
    EXPECT_LT(m.real(22), std::min(m.real(20), m.real(21)));
    EXPECT_LT(m.real(55), 0.0f);
    expect_valid_mrc({m});
}

TEST(Ccp4Map, LabelIsCutToEightyPrintableCharacters) {
    map_header h = small_header(3);
    h.title = std::string(66, 'T');
    h.title[3] = '\t';
    const written_map m = write_ccp4(cubic_cell(), map_of(h, SMALL_VALUES));
    EXPECT_EQ(m.text(57, 80), "peld DELF: TTT " + std::string(62, 'T') + "   ");
    expect_valid_mrc({m});
}

TEST(Ccp4Map, BatchRunWritesTheMapAndPrintsNothing) {
    test::temp_folder folder;
    test::map_spec source = test::numbered_map({3, 2, 2}, 2);
    source.record_size = 512;
    test::write_file(folder.file("run1.fclc"), test::build_map(source));
    test::write_file(folder.file("run1.exp"),
                     test::build_exp(test::phase_records(1, "cube", {10, 10, 10, 90, 90, 90},
                                                         {{"SI", 0.5, 0.25, 0, 1, "SI1"}})));
    const test::run_result run = test::run_binary(folder.path(), {"-ccp4", "run1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const written_map m{test::read_file(folder.file("run1.ccp4"))};
    ASSERT_EQ(m.bytes.size(), 1024u + 80u + 4u * 12u);
    EXPECT_EQ(m.word(17), 3); // msect 2: columns follow z
    EXPECT_EQ(m.text(57, 17), "peld FCLC: test t");
    EXPECT_EQ(m.real(277 + 7), 101.0f);
    test::expect_valid_mrc({folder.file("run1.ccp4")});
}

// The header's statistics against exact sums in Python (fractions, an integer square root), on
// maps where a running sum in double loses values: 2^66 + 1 - 2^66 + 2 sums to 2 there, a mean of
// 0.5 where the exact one is 0.75; on many values of mixed sizes; and on sections of several
// blocks of the sums, each kind of block among them. Written section by section
// from the file, and as the whole cell.
TEST(Ccp4Map, StatisticsAreTheExactOnesRoundedOnce) {
    const std::string python = test::python_with({"fractions"});
    if (python.empty()) GTEST_SKIP() << "no python3";
    test::temp_folder folder;
    test::map_spec lossy;
    lossy.nxyzt = {2, 2, 1};
    lossy.nxyzi = {2, 2, 1};
    lossy.sections = {{0x1p66f, 1, -0x1p66f, 2}};
    test::map_spec mixed;
    mixed.nxyzt = {9, 7, 6};
    mixed.nxyzi = {9, 7, 6};
    std::uint32_t state = 2463534242u;
    for (int k = 0; k < 6; ++k) {
        std::vector<float> values;
        for (int i = 0; i < 63; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5; // xorshift
            const float unit = static_cast<float>(state % 1000003) / 1000003.0f - 0.3f;
            values.push_back(i % 17 == 0 ? unit * 3e7f : i % 5 == 0 ? unit * 1e-6f : unit * 40);
        }
        mixed.sections.push_back(values);
    }
    // Sections of several blocks each: noise, with values of every last bit from 2^-18 down,
    // about where the noise's fixed point ends (2^-41); noise beside values of 1e-30 and zeros
    // of both signs; small multiples of 2^-30 beside whole numbers, and subnormal floats.
    test::map_spec blocks;
    blocks.nxyzt = {64, 40, 3};
    blocks.nxyzi = {64, 40, 3};
    for (int k = 0; k < 3; ++k) {
        std::vector<float> values;
        for (int i = 0; i < 64 * 40; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            const float unit = static_cast<float>(state % 1000003) / 1000003.0f - 0.5f;
            const float v = k == 0   ? (i % 7 == 3 ? unit * 0x1p-17f : unit * 7)
                            : k == 1 ? (i % 11 == 0   ? unit * 1e-30f
                                        : i % 13 == 0 ? -0.0f
                                                      : unit)
                                     : (i % 17 == 0   ? std::ldexp(float(i % 5 + 1), -30)
                                        : i % 19 == 0 ? unit * 1e-40f
                                                      : std::round(unit * 128));
            values.push_back(v);
        }
        blocks.sections.push_back(values);
    }
    std::string files;
    for (const auto& [name, source] :
         {std::pair{"lossy", lossy}, std::pair{"mixed", mixed}, std::pair{"blocks", blocks}}) {
        test::write_file(folder.file(std::string(name) + ".fclc"), test::build_map(source));
        test::write_file(folder.file(std::string(name) + ".exp"),
                         test::build_exp(test::phase_records(1, "cube", {10, 10, 10, 90, 90, 90},
                                                             {{"SI", 0.5, 0.25, 0, 1, "SI1"}})));
        for (const bool cell : {false, true}) {
            const std::string out = std::string(name) + (cell ? "-cell" : "") + ".ccp4";
            std::vector<std::string> arguments = {"-ccp4", "-o", out, name};
            if (cell) arguments.insert(arguments.begin() + 1, "-cell");
            ASSERT_EQ(test::run_binary(folder.path(), arguments).status, 0) << out;
            files += " '" + folder.file(out) + "'";
        }
    }
    const std::string command =
        python + " '" PELD_CHECKS_FOLDER "/ccp4_exact_statistics_check.py'" + files + " 2>&1";
    EXPECT_EQ(test::output_of(command), "");
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// --- read back by gemmi -------------------------------------------------------------------

struct gemmi_case {
    std::int32_t msect;
    std::array<int, 3> axis_of_direction; // 0 x, 1 y, 2 z for across, down, section
};

TEST(Ccp4Map, GemmiReadsEveryPointWhereTheSourceMapHasIt) {
    const std::string python = test::python_with_gemmi();
    if (python.empty()) GTEST_SKIP() << "no python3 with gemmi";

    crystal_model model; // monoclinic, as GSAS gives it
    model.cell = {5.1234f, 7.3f, 9.25f, 90.0f, 104.55f, 90.0f};
    const gemmi_case cases[] = {{1, {1, 2, 0}}, {2, {2, 0, 1}}, {3, {0, 1, 2}}};
    for (const gemmi_case& c : cases) {
        SCOPED_TRACE(c.msect);
        // A piece of the cell that starts below the origin, in every direction smaller than the
        // cell so that no point lands on another.
        map_header h;
        h.title = "monoclinic test";
        h.maptyp = "FOBS";
        h.nxyzi = {12, 10, 16};
        h.nxyzo = {-2, 3, 5};
        h.nxyzt = {5, 4, 3};
        h.msect = c.msect;
        h.nrho = 5 * 4 + 3; // longer sections than the grid needs: the rest is not map
        std::vector<std::vector<float>> values(3);
        std::array<int, 3> sampling{};
        for (int d = 0; d < 3; ++d) sampling[c.axis_of_direction[d]] = h.nxyzi[d];

        test::temp_folder folder;
        std::ofstream expected(folder.file("expected.txt"));
        expected << "cell 5.1234 7.3 9.25 90 104.55 90\nsize 5 4 3\n";
        expected << "axes " << c.axis_of_direction[0] + 1 << ' ' << c.axis_of_direction[1] + 1
                 << ' ' << c.axis_of_direction[2] + 1 << "\nstart -2 3 5\n";
        expected << "sampling " << sampling[0] << ' ' << sampling[1] << ' ' << sampling[2] << '\n';
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 5; ++i) {
                    const float v =
                        static_cast<float>(std::sin(0.7 * i + 1.3 * j + 2.9 * k) * 3.1 + 0.25 * k);
                    values[k].push_back(v);
                    const std::array<int, 3> index = {i + h.nxyzo[0], j + h.nxyzo[1],
                                                      k + h.nxyzo[2]};
                    std::array<int, 3> by_axis{};
                    for (int d = 0; d < 3; ++d) by_axis[c.axis_of_direction[d]] = index[d];
                    char line[80];
                    std::snprintf(line, sizeof line, "point %d %d %d %.9g\n", by_axis[0],
                                  by_axis[1], by_axis[2], static_cast<double>(v));
                    expected << line;
                }
            }
            values[k].insert(values[k].end(), {1e30f, -1e30f, 1e30f});
        }
        expected.close();
        test::write_file(folder.file("m.ccp4"), write_ccp4(model, map_of(h, values)).bytes);

        const std::string command = python + " '" + PELD_CHECKS_FOLDER "/ccp4_gemmi_check.py' '" +
                                    folder.file("m.ccp4") + "' '" + folder.file("expected.txt") +
                                    "' > '" + folder.file("check.txt") + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << test::read_file(folder.file("check.txt"));
        test::expect_valid_mrc({folder.file("m.ccp4")});
    }
}

} // namespace
} // namespace peld
