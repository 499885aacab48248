// Broken input of every kind: the program ends with its message and status 1 (or converts what
// is whole), is never killed by a signal, and writes no output from a broken map. The sweeps run
// in-process; a few cases of each run the built program.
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

// 136-byte records, two sections of 2 x 2: record 2 at 136, sections at 272 and 408, the last
// section's values end at 424 and its trailer at 432.
std::string small_map_bytes() {
    return test::build_map(test::numbered_map({2, 2, 2}, 3, 136));
}

std::string expected_message(std::size_t length, const std::string& bytes) {
    if (length < 136) {
        const std::string maptyp = length > 132 ? bytes.substr(132, length - 132) : "";
        return "Unknown map type: " + maptyp +
               "\nThis may be a new type or this file is \nis not a GSAS Fourier map file.\n\n";
    }
    if (length < 140) return "Error reading Fourier map file; no data found.\n";
    if (length < 424) return "Error reading Fourier map file; file is truncated.\n";
    return ""; // whole but for the last trailer: converted
}

TEST(BadInput, MapTruncatedAtEveryByte) {
    const std::string bytes = small_map_bytes();
    ASSERT_EQ(bytes.size(), 544u);
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "map cut at " << length << " bytes");
        std::stringbuf file(bytes.substr(0, length), std::ios::in);
        const std::string message = expected_message(length, bytes);
        // Streamed, the sections are checked before any is read: the same message at the same
        // length.
        const auto stream = [&] {
            stream_fourier_map(
                std::make_unique<std::stringbuf>(bytes.substr(0, length), std::ios::in));
        };
        if (message.empty()) {
            EXPECT_EQ(read_fourier_map(file).sections.size(), 2u);
            stream();
        } else {
            for (const fatal_error& fault :
                 {test::catch_fatal([&] { read_fourier_map(file); }), test::catch_fatal(stream)}) {
                EXPECT_EQ(fault.stream, message_stream::standard_error);
                EXPECT_EQ(fault.text, message);
            }
        }
    }
}

// The same through the built program at the lengths where the message changes: no output from
// a broken map. A whole map is converted, with the word that it has no experiment file.
TEST(BadInput, TruncatedMapEndToEnd) {
    const std::string bytes = small_map_bytes();
    for (const std::size_t length : {0u, 135u, 136u, 139u, 140u, 423u, 424u, 544u}) {
        SCOPED_TRACE(testing::Message() << "map cut at " << length << " bytes");
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), bytes.substr(0, length));
        const test::run_result run = test::run_binary(folder.path(), {"-wingx", "run1"});
        const std::string message = expected_message(length, bytes);
        EXPECT_EQ(run.err, message.empty()
                               ? "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n"
                               : message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, message.empty() ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(folder.path() / "run1.map"), message.empty());
    }
}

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

// The experiment file cut anywhere: never more phases than are whole, never a fault.
TEST(BadInput, ExperimentFileCutAnywhere) {
    auto records = test::phase_block(
        1, "quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120},
        {{"SI", 0.4697, 0, 0, 1, "SI1", 3}, {"O ", 0.4135, 0.2669, 0.1191, 1, "O2", 6}});
    const auto second = test::phase_block(2, "halite", {5.6402, 5.6402, 5.6402, 90, 90, 90},
                                          {{"NA", 0, 0, 0, 1, "NA1", 4}});
    records.insert(records.end(), second.begin(), second.end());
    for (const std::string line_end : {"\r\n", "\n", ""}) {
        const std::string whole = test::build_exp(records, line_end);
        std::size_t previous = 0;
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            std::stringbuf file(whole.substr(0, length), std::ios::in);
            const std::size_t count = read_exp_phases(file).size();
            ASSERT_LE(count, 2u) << length;
            ASSERT_GE(count, previous) << "a longer file lost a phase at " << length;
            previous = count;
        }
        EXPECT_EQ(previous, 2u);
    }
}

TEST(BadInput, TypedOutputNamesThatCannotBeWritten) {
    test::temp_folder folder;
    test::write_file(folder.file("run1.fclc"), small_map_bytes());
    std::filesystem::create_directory(folder.path() / "a_folder");
    for (const std::string name : {"no/such/folder/out.txt", "a_folder"}) {
        const auto run = test::run_binary(folder.path(), {}, "run1 fclc ascii " + name + " 0 1\n");
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TRUE(run.err.ends_with("Can't open " + name + " for output.\n")) << run.err;
    }
}

} // namespace
} // namespace peld
