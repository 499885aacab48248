// What the Marching Cubes and the XD writers share: the layout of the resampled grid, its checks
// and the degenerate grids. Each case runs over both writers, with each format's own texts.
#include "catch_fatal.hpp"
#include "map_builder.hpp"
#include "resample_fixture.hpp"
#include "resampled_checks.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace peld {
namespace {

struct resampled_format {
    const char* name;
    output_format format;
    const char* option;
    const char* extension;
    // The counts nx, ny, nz as the file writes them.
    std::function<std::string(int, int, int)> counts;
    // The atom count as the file writes it, and what follows up to the grid values.
    std::function<std::string(int)> atom_count;
    std::function<void(const std::string&, int)> check_kryptonite;
};

// "%*d"
std::string padded(int value, int width) {
    const std::string text = std::to_string(value);
    const auto wide = static_cast<std::size_t>(width);
    return text.size() < wide ? std::string(wide - text.size(), ' ') + text : text;
}

const resampled_format FORMATS[] = {
    {"Marching", output_format::march, "-march", ".fou",
     [](int nx, int ny, int nz) {
         return "SIZE \n" + padded(nx, 8) + " \n" + padded(ny, 8) + " \n" + padded(nz, 8) + " \n";
     },
     [](int natoms) { return "LIST5 \n" + padded(natoms, 8) + " \n      14 \n"; },
     test::check_kryptonite_fou},
    {"Xd", output_format::xd, "-xd", ".grd",
     [](int nx, int ny, int nz) { return padded(nx, 15) + padded(ny, 15) + padded(nz, 15) + "\n"; },
     [](int natoms) {
         return "! Objects\n" + padded(natoms, 10) + "\n! Connections\n         0\n! Values";
     },
     test::check_kryptonite_grd},
};

void PrintTo(const resampled_format& format, std::ostream* os) {
    *os << format.name;
}

class ResampledWriters : public testing::TestWithParam<resampled_format> {
  protected:
    std::string write(const crystal_model& model, const test::map_spec& source) const {
        return test::written(GetParam().format, test::map_from_spec(source), model);
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_P(ResampledWriters, OneSectionHasNoPlane) {
    // With msect 3 a single section gives zmin = zmax, so nz is 0; y then runs from exactly 0
    // to 4 (its hair came from z), 2 steps. No value is written.
    test::map_spec source = test::orthogonal_spec();
    source.nxyzt[2] = 1;
    source.sections.resize(1);
    const std::string text = write(test::orthogonal_model(), source);
    EXPECT_TRUE(contains(text, GetParam().counts(4, 2, 0))) << text;
    EXPECT_FALSE(contains(text, "BLOCK"));
    if (GetParam().format == output_format::xd) {
        EXPECT_EQ(text.substr(text.size() - 9), "\n! Values");
    }
}

TEST_P(ResampledWriters, AtomCountOfZeroOrBelowListsNoAtom) {
    for (const std::int32_t natoms : {0, -3}) {
        crystal_model model = test::orthogonal_model();
        model.natoms = natoms;
        model.atoms.clear();
        const std::string text = write(model, test::orthogonal_spec());
        EXPECT_TRUE(contains(text, GetParam().atom_count(natoms))) << natoms;
        EXPECT_FALSE(contains(text, "O1 ")) << natoms;
    }
}

TEST_P(ResampledWriters, NegativeGridCountWritesNoValue) {
    // A negative edge a = -4: x runs from -3 to 0 while the step a / 4 is -1, so nx is -3; the
    // Marching Cubes file still has a block of -3 x 3 for each of the two z planes.
    crystal_model model = test::orthogonal_model();
    model.cell.a = -4;
    const std::string text = write(model, test::orthogonal_spec());
    EXPECT_TRUE(contains(text, GetParam().counts(-3, 3, 2)));
    if (GetParam().format == output_format::march)
        EXPECT_TRUE(contains(text, "BLOCK \n      -9 \nBLOCK \n      -9 \nLIST5 \n"));
    else
        EXPECT_EQ(text.substr(text.size() - 9), "\n! Values");
}

// A count of 0 with another of a billion: no value is written, and nothing is sampled (a loop
// over the billion would take seconds, and minutes under the sanitizers).
//
// Worked by hand, with e = 5.1e-12 the cosine of the right angles and every fractional
// coordinate (index) / 1: a negative edge makes the step along its axis negative and that axis's
// extent a hair (at most 1e9 e) or nothing, so its count is ceil(-hair) = 0; the billion points
// along the other axis give 1e9 steps of 1; z runs from -1 to 0 (the matrix's last element is
// -c when a or b is negative), one step.
TEST_P(ResampledWriters, GridWithoutPointsSamplesNothing) {
    struct degenerate {
        std::array<float, 3> edges;
        std::array<std::int32_t, 3> nxyzt;
        std::array<int, 3> counts;
    };
    const degenerate cases[] = {
        {{1, -1, 1}, {1000000001, 1, 2}, {1000000000, 0, 1}},
        {{-1, 1, 1}, {1, 1000000001, 2}, {0, 1000000000, 1}},
    };
    for (const auto& c : cases) {
        fourier_map map;
        map.header.nxyzi = {1, 1, 1};
        map.header.nxyzt = c.nxyzt;
        const crystal_model model =
            test::model_with_cell(c.edges[0], c.edges[1], c.edges[2], 90, 90, 90);
        const std::string text = test::written(GetParam().format, map, model);
        const std::string counts = GetParam().counts(c.counts[0], c.counts[1], c.counts[2]);
        EXPECT_TRUE(contains(text, counts)) << text;
        if (GetParam().format == output_format::march)
            EXPECT_TRUE(contains(text, counts + "BLOCK \n       0 \nLIST5 \n")) << text;
        else
            EXPECT_EQ(text.substr(text.size() - 9), "\n! Values");
    }
}

TEST_P(ResampledWriters, RefusesAGridTooLarge) {
    struct too_large {
        const char* why;
        std::array<float, 6> cell;
        std::array<std::int32_t, 3> nxyzi, nxyzt;
    };
    const too_large cases[] = {
        // nxyzi 0: the corners along x are infinite or undefined, and so is nx.
        {"not finite", {4, 8, 2, 90, 90, 90}, {0, 4, 4}, {4, 3, 3}},
        // 2^24 + 1 points along x and along y.
        {"too many points",
         {4, 8, 2, 90, 90, 90},
         {1 << 24, 1 << 24, 4},
         {(1 << 24) + 1, (1 << 24) + 1, 3}},
        // c cos(beta) = -5e5 along x against steps of 1e-5: 5e10 of them.
        {"beyond 32 bits", {0.001f, 1, 1e6f, 90, 120, 90}, {100, 1, 1}, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        fourier_map map;
        map.header.nxyzi = c.nxyzi;
        map.header.nxyzt = c.nxyzt;
        const crystal_model model =
            test::model_with_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        string_sink sink;
        output_stream out(sink, "big");
        const fatal_error fault =
            test::catch_fatal([&] { write_output(out, GetParam().format, map, model, {}); });
        EXPECT_EQ(fault.stream, message_stream::standard_error) << c.why;
        EXPECT_EQ(fault.text, "Error: resampled grid is too large.\n") << c.why;
        EXPECT_EQ(sink.bytes, "") << c.why;
    }
}

// A grid that the map's points do not bear out is refused before anything is written: more than
// 64 times the points that the sections hold, and more than 65536. With msect 1 the sections run
// along x, and the steps pair a with the divisions of the across direction (along b): with
// nxyzt (16, 16, 8) and nxyzi (N, 4, 4) in a cell of 4 x 4 x 4, x runs over 7/4 of a in steps
// of a/N, 7N/4 of them; y over 15/N of b in steps of b/4, one; z over 15/4 of c in steps of c/4,
// 15. The map holds 2048 points, so 64 times is 131072: N = 4000 gives 105000 points, N = 6000
// 157500. Without a section the map holds none, and the floor alone counts: a header of two
// million points makes no file.
TEST_P(ResampledWriters, AGridTheMapsPointsDoNotBearOutIsRefused) {
    struct claim {
        const char* why;
        std::array<std::int32_t, 3> nxyzi, nxyzt;
        bool sections;
        bool refused;
        std::array<int, 3> counts; // of a grid written
    };
    // The last: x from -1/4 of a to 0 (the section index -1 of a map without sections), y over
    // 3/4 of b and a hair (the cosine of the right angle, -5.1e-12, times 4), z over 4/4 of c,
    // in steps of a quarter: 1 x 4 x 4 points, all 0.
    const claim cases[] = {
        {"51 times the points", {4000, 4, 4}, {16, 16, 8}, true, false, {7000, 1, 15}},
        {"77 times the points", {6000, 4, 4}, {16, 16, 8}, true, true, {}},
        // x over 1/1 of a in steps of a/2048, y over 1/2048 of b in steps of b, z over 1024/1
        // of c in steps of c: 2048 x 1 x 1024 points.
        {"no section, two million points", {2048, 1, 1}, {2, 1025, 0}, false, true, {}},
        {"no section, within the floor", {4, 4, 4}, {4, 5, 0}, false, false, {1, 4, 4}},
    };
    for (const claim& c : cases) {
        SCOPED_TRACE(c.why);
        fourier_map map;
        map.header.msect = 1;
        map.header.axes = *axes_of_msect(1);
        map.header.nxyzi = c.nxyzi;
        map.header.nxyzt = c.nxyzt;
        map.header.nrho = c.nxyzt[0] * c.nxyzt[1];
        if (c.sections)
            map.sections.resize(
                static_cast<std::size_t>(c.nxyzt[2]),
                {section_vector(static_cast<std::size_t>(map.header.nrho), 1.0f), {}});
        const crystal_model model = test::model_with_cell(4, 4, 4, 90, 90, 90);
        if (!c.refused) {
            const std::string text = test::written(GetParam().format, map, model);
            EXPECT_TRUE(contains(text, GetParam().counts(c.counts[0], c.counts[1], c.counts[2])))
                << text.substr(0, 600);
            continue;
        }
        string_sink sink;
        output_stream out(sink, "big");
        const fatal_error fault =
            test::catch_fatal([&] { write_output(out, GetParam().format, map, model, {}); });
        EXPECT_EQ(fault.stream, message_stream::standard_error);
        EXPECT_EQ(fault.text, "Error: resampled grid is too large.\n");
        EXPECT_EQ(sink.bytes, "");
    }
}

// The cell and atoms come from KRYPTONITE.EXP, found under its upper-case name.
TEST_P(ResampledWriters, KryptoniteExperimentFileEndToEnd) {
    const std::filesystem::path exp = PELD_SHARED_DATA "/exp/KRYPTONITE.EXP";
    if (!std::filesystem::exists(exp)) GTEST_SKIP() << "no " << exp;
    test::temp_folder folder;
    std::filesystem::copy_file(exp, folder.path() / "KRYPTONITE.EXP");
    test::write_file(folder.file("kryptonite.fclc"), test::build_map(test::kryptonite_spec()));
    const test::run_result run = test::run_binary(folder.path(), {GetParam().option, "kryptonite"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    GetParam().check_kryptonite(
        test::read_text_output(folder.file(std::string("kryptonite") + GetParam().extension)), 15);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ResampledWriters, testing::ValuesIn(FORMATS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace peld
