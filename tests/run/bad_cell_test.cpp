// A bad cell ends the run, over every row of the format table: a format written from the cell
// matrices (Cartesian grids, voxel vectors, distances, the sections' true geometry) checks the
// cell before it writes a byte, since viewers would take a zero cell for a cube of 1 A without a
// word; the others do not look at the cell and are written as always.
#include "model/crystal_model.hpp"
#include "model/formats.hpp"

#include "catch_fatal.hpp"
#include "gaussian_map.hpp"
#include "map_builder.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace peld {

void PrintTo(const format_row& row, std::ostream* os) {
    *os << row.menu_word;
}

namespace {

namespace fs = std::filesystem;

// The cell check's message, worked out for vol^2 = 0.
constexpr const char* BAD_CELL = "Error: Bad unit cell volume: vol^2 = 0.000000\n"
                                 "Unit cell params have not been read correctly.\n"
                                 "You can still output in ASCII format.\n";

class BadCell : public testing::TestWithParam<format_row> {};

// In-process: the cell that a missing experiment file leaves (all zero, no atoms), and a read
// cell of zero edges with the atoms still listed.
TEST_P(BadCell, EndsTheRunBeforeWritingWhenTheFormatNeedsTheCell) {
    const format_row& row = GetParam();
    crystal_model zero_edges = test::orthogonal_model();
    zero_unit_cell(zero_edges);
    const fourier_map map = test::map_from_spec(test::orthogonal_spec());
    for (const crystal_model& model : {crystal_model{}, zero_edges}) {
        SCOPED_TRACE(model.natoms);
        string_sink sink;
        output_stream out(sink, "test output");
        if (row.needs_cell) {
            const fatal_error fault =
                test::catch_fatal([&] { write_output(out, row.id, map, model, {}); });
            EXPECT_EQ(fault.stream, message_stream::standard_output);
            EXPECT_EQ(fault.text, BAD_CELL);
        } else {
            write_output(out, row.id, map, model, {});
        }
        out.finish();
        EXPECT_EQ(sink.bytes.empty(), row.needs_cell);
    }
}

// The whole program without the experiment file: the message on standard output, exit status
// 1 and no output file.
TEST_P(BadCell, RunWithoutTheExperimentFile) {
    const format_row& row = GetParam();
    test::temp_folder folder;
    test::write_file(folder.file("tiny.delf"), test::build_map(test::tiny_delf()));
    const test::run_result run =
        test::run_binary(folder.path(), {"-delf", std::string(row.spellings[0]), "tiny"});
    const std::string output = folder.file("tiny" + std::string(row.extension));
    EXPECT_EQ(run.err, "Can't find TINY.EXP; the cell is zero and there are no atoms.\n");
    if (row.needs_cell) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, BAD_CELL);
        EXPECT_FALSE(fs::exists(output));
    } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(fs::exists(output));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, BadCell, testing::ValuesIn(FORMATS),
                         [](const auto& info) { return std::string(info.param.menu_word); });

} // namespace
} // namespace peld
