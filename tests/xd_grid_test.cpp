// The Project XD grid file, written in-process from hand-filled models and through the built
// binary from a real experiment file. Expected texts are worked out by hand from the format.
#include "writers/xd_grid.hpp"

#include "catch_fatal.hpp"
#include "map_builder.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace peld {
namespace {

using test::map_spec;

constexpr const char* ZERO = "   0.0000E+00";

// Writes `name`.grd in a batch run and gives back its text.
std::string write_grd(crystal_model& model, const map_spec& source, const test::temp_folder& folder,
                      const std::string& name = "run") {
    const fourier_map map = test::map_from_spec(source);
    test::quiet_console quiet;
    write_xd_grid(model, map.header, map.sections, true, folder.file(name), quiet.con);
    EXPECT_EQ(quiet.out.str(), "");
    return test::read_text_output(folder.file(name + ".grd"));
}

// What follows "! Values", split at the line ends.
std::vector<std::string> value_lines(const std::string& text) {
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

TEST(XdGrid, SmallOrthogonalMapByteForByte) {
    // See orthogonal_spec for the box and the samples: the origin is (-5e, -e, 0) with
    // e = 5.1034119672569625e-12, and the extents are 3 + 5e, 4 + e and 1. The atoms lie at
    // fractional (0.125, 0.25, 0.5) and (0, 0.5, 0.25); the second one's x is
    // 8 (-e) 0.5 + 2 (-e) 0.25, which prints with its sign straight after an 11-character label.
    const std::string zeros = std::string(ZERO) + ZERO + ZERO + ZERO;
    std::string expected = "3DGRDFIL  0\n"
                           "         ESP\n"
                           "\n"
                           "! Gridpoints, Origin, Physical Dimensions\n"
                           "              4              3              2\n"
                           "   -2.55171E-11   -5.10341E-12    0.00000E+00\n"
                           "     3.0000         4.0000         1.0000    \n"
                           "! Objects\n"
                           "         2\n"
                           "O1         "
                           " 0.50000   2.00000   1.00000 ATOM\n"
                           "SI2ABCDEFGH"
                           "-0.00000   4.00000   0.50000 ATOM\n"
                           "! Connections\n"
                           "         0\n"
                           "! Values";
    // x fastest: rows y = -e, 2, 4 of x = -5e, 1, 2, 3, in the planes z = 0 and 0.5.
    for (const auto& [low, high] :
         {std::pair{"   1.1250E+01", "   1.2250E+01"}, std::pair{"   1.1125E+02", "   1.1225E+02"}})
        expected += "\n" + zeros + "\n" + ZERO + low + high + ZERO + "\n" + zeros;

    test::temp_folder folder;
    auto model = test::orthogonal_model();
    EXPECT_EQ(write_grd(*model, test::orthogonal_spec(), folder), expected);
}

TEST(XdGrid, RowOfTenValuesIsSplitSixAndFour) {
    // Ten map points across give x = -5e, 1, ..., 9: ten values in each of the 3 x 2 rows.
    map_spec source = test::orthogonal_spec();
    source.nxyzt[0] = 10;
    source.sections = test::section_values(source.nxyzt, [](int, int, int) { return 1.0f; });
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    const std::string text = write_grd(*model, source, folder);
    const auto lines = value_lines(text);
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t n = 0; n < lines.size(); ++n)
        EXPECT_EQ(lines[n].size(), n % 2 == 0 ? 78u : 52u) << n;
    // The row y = 2 of the plane z = 0: x = 1 ... 8 inside (values 1), x = -5e and 9 outside.
    EXPECT_EQ(lines[2], std::string(ZERO) + "   1.0000E+00   1.0000E+00   1.0000E+00"
                                            "   1.0000E+00   1.0000E+00");
    EXPECT_EQ(lines[3], "   1.0000E+00   1.0000E+00   1.0000E+00" + std::string(ZERO));
    EXPECT_NE(text.back(), '\n');
}

TEST(XdGrid, OneSectionEndsTheFileAtValues) {
    map_spec source = test::orthogonal_spec();
    source.nxyzt[2] = 1;
    source.sections.resize(1);
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    const std::string text = write_grd(*model, source, folder);
    EXPECT_NE(text.find("              4              2              0\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "\n! Values");
}

TEST(XdGrid, AtomCountOfZeroOrBelowWritesNoAtomLines) {
    for (const std::int32_t natoms : {0, -3}) {
        test::temp_folder folder;
        auto model = test::orthogonal_model();
        model->natoms = natoms;
        const std::string text = write_grd(*model, test::orthogonal_spec(), folder);
        const std::string objects = "! Objects\n" +
                                    std::string(natoms == 0 ? "         0" : "        -3") +
                                    "\n! Connections\n         0\n! Values\n";
        EXPECT_NE(text.find(objects), std::string::npos) << natoms;
    }
}

TEST(XdGrid, NegativeGridCountWritesNoValues) {
    // A negative edge a = -4 gives nx = -3 (see the Marching Cubes test): rows without values.
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    model->a = -4;
    const std::string text = write_grd(*model, test::orthogonal_spec(), folder);
    EXPECT_NE(text.find("             -3              3              2\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "\n! Values");
}

TEST(XdGrid, BadCellLeavesTheEmptyFile) {
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    zero_unit_cell(*model);
    const fatal_error fault =
        test::catch_fatal([&] { write_grd(*model, test::orthogonal_spec(), folder); });
    EXPECT_EQ(fault.stream, message_stream::standard_output);
    EXPECT_EQ(fault.text, "Error: Bad unit cell volume: vol^2 = 0.000000\n"
                          "Unit cell params have not been read correctly.\n"
                          "You can still output in ASCII format.\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("run.grd")));
    EXPECT_EQ(test::read_text_output(folder.file("run.grd")), "");
}

TEST(XdGrid, RefusesAGridTooLarge) {
    // 2^24 + 1 points along x and along y; nothing is sampled, so no sections are needed.
    test::temp_folder folder;
    auto model = test::orthogonal_model();
    map_header header;
    header.msect = 3;
    header.nxyzi = {1 << 24, 1 << 24, 4};
    header.nxyzt = {(1 << 24) + 1, (1 << 24) + 1, 3};
    test::quiet_console quiet;
    const fatal_error fault = test::catch_fatal(
        [&] { write_xd_grid(*model, header, {}, true, folder.file("big"), quiet.con); });
    EXPECT_EQ(fault.stream, message_stream::standard_error);
    EXPECT_EQ(fault.text, "Error: resampled grid is too large.\n");
    EXPECT_EQ(test::read_text_output(folder.file("big.grd")), "");
}

// A grid within the limit: about 2^15 x 2^15 points in one plane, some 14 GB of text. A full disk
// ends the run at the first failed write, instead of after sampling every point.
TEST(XdGrid, StopsAtTheFirstFailedWrite) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto model = test::orthogonal_model();
    map_header header;
    header.msect = 3;
    header.nxyzi = {1 << 15, 1 << 15, 4};
    header.nxyzt = {(1 << 15) + 1, (1 << 15) + 1, 2};
    std::istringstream in("/dev/full");
    std::ostringstream out;
    console con(in, out);
    EXPECT_EQ(test::catch_fatal([&] { write_xd_grid(*model, header, {}, false, "", con); }).text,
              "Error writing /dev/full.\n");
}

// The kryptonite fixture's file: counts, origin, extents, the first atom's line and every sample
// that lies clearly inside or outside the map.
void check_kryptonite_grd(const std::string& text, int natoms) {
    using box = test::kryptonite_box;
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
                    test::kryptonite_density(box::xmin + m * box::xstep, box::ymin + n * box::ystep,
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

TEST(XdGrid, MonoclinicCellResampled) {
    auto model = test::model_with_cell(6.763493f, 13.803014f, 7.689354f, 90, 124.0869f, 90);
    test::add_kryptonite_first_atom(*model);
    test::temp_folder folder;
    check_kryptonite_grd(write_grd(*model, test::kryptonite_spec(), folder), 1);
}

// The cell and atoms come from KRYPTONITE.EXP, found under its upper-case name.
TEST(XdGridEndToEnd, KryptoniteExperimentFile) {
    const std::filesystem::path exp = PELD_SHARED_DATA "/exp/KRYPTONITE.EXP";
    if (!std::filesystem::exists(exp)) GTEST_SKIP() << "no " << exp;
    test::temp_folder folder;
    std::filesystem::copy_file(exp, folder.path() / "KRYPTONITE.EXP");
    test::write_file(folder.file("kryptonite.fclc"), test::build_map(test::kryptonite_spec()));
    const test::run_result run = test::run_binary(folder.path(), {"-xd", "kryptonite"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    check_kryptonite_grd(test::read_text_output(folder.file("kryptonite.grd")), 15);
}

} // namespace
} // namespace peld
