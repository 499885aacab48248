// An output name as long as the file system takes: the temporary file beside it fits too, so a
// run writes the whole output under the long name, every time.
#include "map_builder.hpp"
#include "run_binary.hpp"
#include "writers/output/output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace peld {
namespace {

namespace fs = std::filesystem;

// Whether `text` is whole UTF-8: no lead byte without its continuation bytes.
bool whole_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += piece;
    return text;
}

// The pieces one after the other (g++ 12 warns wrongly on "literal" + std::string&&).
template <class... Pieces>
std::string joined(const Pieces&... pieces) {
    std::string text;
    (text += ... += pieces);
    return text;
}

TEST(TemporaryOutputName, KeepsTheWholeNameWhereItFits) {
    EXPECT_EQ(temporary_output_name("run1.txt", 42, 255), ".run1.txt.42.tmp");
    EXPECT_EQ(temporary_output_name("maps/run1.grd", 7, 255), "maps/.run1.grd.7.tmp");
    // 1 + 235 + 1 + 14 + 4 bytes: 255, the limit itself.
    const std::string name = repeated("a", 231) + ".txt";
    EXPECT_EQ(temporary_output_name(name, 12345678901234, 255),
              joined(".", name, ".12345678901234.tmp"));
}

TEST(TemporaryOutputName, CutsTheNameWhereItDoesNotFit) {
    const unsigned long long twenty_digits = 18446744073709551615ULL;
    const struct {
        const char* what;
        std::string output;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        // 1 + 250 + 25 bytes would be 276: the name keeps 255 - 1 - 25 = 229 bytes.
        {"250 bytes", repeated("n", 246) + ".ccp4", 255,
         joined(".", repeated("n", 229), ".18446744073709551615.tmp")},
        {"in a folder", "out/" + repeated("n", 250), 255,
         joined("out/.", repeated("n", 229), ".18446744073709551615.tmp")},
        // 229 bytes would end inside the 115th two-byte letter: 228 bytes, 114 letters.
        {"two-byte letters", repeated("\xC3\xA9", 123) + ".map", 255,
         joined(".", repeated("\xC3\xA9", 114), ".18446744073709551615.tmp")},
        // Three-byte letters: 228 = 76 x 3 bytes, the 229th byte starts the next.
        {"three-byte letters", repeated("\xE2\x82\xAC", 80) + ".txt", 255,
         joined(".", repeated("\xE2\x82\xAC", 76), ".18446744073709551615.tmp")},
        {"short names", "run1.txt", 14, ".184467440.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = temporary_output_name(c.output, twenty_digits, c.limit);
        EXPECT_EQ(name, c.expected);
        const std::string file = fs::path(name).filename().string();
        EXPECT_LE(file.size(), c.limit);
        EXPECT_TRUE(whole_utf8(file));
    }
}

// The run with the name NAME in every format, against the same run with a short name.
struct format_run {
    const char* what;
    std::vector<std::string> options;
    const char* extension;
};

const format_run FORMAT_RUNS[] = {
    {"ascii", {"-ascii", "2", "1"}, ".txt"},
    {"wingx", {"-wingx"}, ".map"},
    {"march", {"-march"}, ".fou"},
    {"xd", {"-xd"}, ".grd"},
    {"ccp4", {"-ccp4"}, ".ccp4"},
    {"cube", {"-cube"}, ".cube"},
    {"peaks", {"-peaks"}, ".pks"},
    {"report", {"-report"}, ".html"},
};

using test::files_in;

// Runs `options -o name quartz` in `folder` and gives the bytes written, or fails the test.
std::string converted(const test::temp_folder& folder, const format_run& format,
                      const std::string& name) {
    std::vector<std::string> arguments = format.options;
    arguments.insert(arguments.end(), {"-o", name, "quartz"});
    const auto before = files_in(folder.path());
    const test::run_result run = test::run_binary(folder.path(), arguments);
    EXPECT_EQ(run.status, 0) << name.size() << " bytes: " << run.err;
    EXPECT_EQ(run.err, "");
    auto after = files_in(folder.path());
    EXPECT_EQ(after.erase(name), 1U) << name.size() << " bytes";
    EXPECT_EQ(after, before) << name.size() << " bytes"; // no temporary file left
    if (!fs::exists(folder.file(name))) return "";
    std::string bytes = test::read_file(folder.file(name));
    fs::remove(folder.file(name));
    return bytes;
}

TEST(LongOutputName, TwoHundredFiftyBytesInEveryFormat) {
    test::temp_folder folder;
    fs::copy_file(PELD_EXAMPLES "/quartz.exp", folder.file("quartz.exp"));
    fs::copy_file(PELD_EXAMPLES "/quartz.fclc", folder.file("quartz.fclc"));
    for (const auto& format : FORMAT_RUNS) {
        SCOPED_TRACE(format.what);
        const std::string extension = format.extension;
        const std::string short_output = converted(folder, format, "short" + extension);
        ASSERT_FALSE(short_output.empty());
        for (const std::string& letter : {std::string("o"), std::string("\xC3\xB8")}) {
            const std::size_t room = 250 - extension.size();
            std::string name = repeated("o", room % letter.size());
            name += repeated(letter, room / letter.size());
            name += extension;
            ASSERT_EQ(name.size(), 250U);
            EXPECT_TRUE(converted(folder, format, name) == short_output) << "not the same bytes";
        }
    }
}

// 231 to 233 bytes: the temporary name with its random number of up to 20 digits fits or not;
// each run writes the output all the same.
TEST(LongOutputName, TwoHundredThirtyOneToThreeBytesEveryTime) {
    test::temp_folder folder;
    fs::copy_file(PELD_EXAMPLES "/quartz.exp", folder.file("quartz.exp"));
    fs::copy_file(PELD_EXAMPLES "/quartz.fclc", folder.file("quartz.fclc"));
    const format_run& wingx = FORMAT_RUNS[1];
    const std::string expected = converted(folder, wingx, "short.map");
    for (const std::size_t size : {231U, 232U, 233U}) {
        const std::string name = repeated("m", size - 4) + ".map";
        for (int run = 0; run < 6; ++run)
            EXPECT_TRUE(converted(folder, wingx, name) == expected) << size << " bytes";
    }
}

// A name longer than the folder takes is still refused with the message for any output that
// cannot be opened.
TEST(LongOutputName, TooLongForTheFileSystemCannotBeOpened) {
    test::temp_folder folder;
    fs::copy_file(PELD_EXAMPLES "/quartz.exp", folder.file("quartz.exp"));
    fs::copy_file(PELD_EXAMPLES "/quartz.fclc", folder.file("quartz.fclc"));
    const std::string name = repeated("z", 256);
    const auto before = files_in(folder.path());
    const test::run_result run = test::run_binary(folder.path(), {"-o", name, "-wingx", "quartz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open " + name + " for output.\n");
    EXPECT_EQ(files_in(folder.path()), before);
}

} // namespace
} // namespace peld
