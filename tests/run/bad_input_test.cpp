// Broken input through whole runs: header values that no real map has, in every format, and typed
// output names that cannot be written; the program ends with its message and status 1 (or
// converts what is whole) and is never killed by a signal. (The map cut at every byte is the map
// reader's, the experiment file cut anywhere the experiment file's.)
#include "catch_fatal.hpp"
#include "driver/program.hpp"
#include "exp_builder.hpp"
#include "input/experiment_file.hpp"
#include "input/map_reader.hpp"
#include "map_builder.hpp"
#include "model/little_endian.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace peld {
namespace {

// Header values that no real map has, in every output format: each run converts or ends with a
// message, within its means; none crashes or writes without end.
TEST(BadInput, ExtremeHeaderValuesInEveryFormat) {
    struct header_case {
        const char* what;
        std::array<std::int32_t, 3> nxyzi;
        std::array<std::int32_t, 3> nxyzt;
        std::int32_t nrho;
    };
    const header_case cases[] = {
        {"nxyzi of 0 but the first", {2, 0, 0}, {2, 2, 2}, -1}, // the first is never 0
        {"huge nxyzi", {0x7fffffff, 0x7fffffff, 0x7fffffff}, {2, 2, 2}, -1},
        {"negative nxyzi", {-4, -4, -4}, {2, 2, 2}, -1},
        {"tiny nxyzi", {1, 1, 1}, {2, 2, 2}, -1},
        {"huge nxyzt across", {2, 2, 2}, {0x7fffffff, 2, 2}, -1},
        {"huge nrho", {2, 2, 2}, {2, 2, 2}, 0x7fffffff},
    };
    const std::string exp = test::build_exp(
        test::phase_records(1, "cube", {10, 10, 10, 90, 90, 90}, {{"SI", 0.5, 0.25, 0, 1, "SI1"}}));
    for (const auto& c : cases) {
        test::map_spec source = test::numbered_map({2, 2, 2}, 3, 136);
        source.nxyzi = c.nxyzi;
        std::string bytes = test::build_map(source);
        // The counts are patched after building, so the file keeps its two small sections.
        unsigned char word[4];
        for (int d = 0; d < 3; ++d) {
            encode_i32_le(c.nxyzt[d], word);
            bytes.replace(136 + 24 + 4 * d, 4, reinterpret_cast<const char*>(word), 4);
        }
        if (c.nrho >= 0) {
            encode_i32_le(c.nrho, word);
            bytes.replace(136 + 40, 4, reinterpret_cast<const char*>(word), 4);
        }
        for (const char* option : {"-ascii", "-wingx", "-march", "-xd", "-ccp4"}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << option);
            test::temp_folder folder;
            test::write_file(folder.file("run1.fclc"), bytes);
            test::write_file(folder.file("run1.exp"), exp);
            std::istringstream in;
            std::ostringstream out, err;
            const int status = run_peld({option, folder.file("run1")}, in, out, err);
            ASSERT_TRUE(status == 0 || status == 1) << status;
            if (status == 1)
                EXPECT_NE(out.str() + err.str(), "");
            else
                EXPECT_EQ(out.str() + err.str(), "");
        }
    }
}

TEST(BadInput, TypedOutputNamesThatCannotBeWritten) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"),
                     test::build_map(test::numbered_map({2, 2, 2}, 3, 136)));
    std::filesystem::create_directory(folder.path() / "a_folder");
    for (const std::string name : {"no/such/folder/out.txt", "a_folder"}) {
        const auto run = test::run_binary(folder.path(), {}, "run1 fclc ascii " + name + " 0 1\n");
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TRUE(run.err.ends_with("Can't open " + name + " for output.\n")) << run.err;
    }
}

} // namespace
} // namespace peld
