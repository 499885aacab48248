// The space-group record of a phase: its key in columns 1-12, the symbol in columns 15-80, the
// record rules of the experiment file, and the phase number of a PNAM record.
#include "input/space_group_record.hpp"

#include "exp_builder.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace peld {
namespace {

using test::build_exp;

std::optional<std::string> symbol_of(const std::string& bytes, int phase) {
    std::stringbuf file(bytes, std::ios::in);
    return read_space_group_symbol(file, phase);
}

// Two phases as GSAS lays them out, each with its space-group record after its atoms.
std::vector<std::string> two_phases(const std::string& first, const std::string& second) {
    std::vector<std::string> records = {"     VERSION   1", "EXPR  NPHAS    2    0"};
    for (int n : {1, 2}) {
        std::vector<std::string> phase = test::phase_records(
            n, n == 1 ? "one" : "two", {5, 6, 7, 90, 100, 90}, {{"C ", 0.1, 0.2, 0.3, 1.0, "C1"}});
        records.insert(records.end(), phase.begin(), phase.end());
        records.push_back("CRS" + std::to_string(n) + "  SG SYM  " + (n == 1 ? first : second));
        records.push_back("CRS" + std::to_string(n) + "  SPAXIS    0    0    1");
    }
    return records;
}

TEST(SpaceGroupRecord, EachPhaseHasItsOwnSymbolWithEveryLineEnd) {
    for (const std::string line_end : {"\r\n", "\n", ""}) {
        SCOPED_TRACE(testing::PrintToString(line_end));
        const std::string bytes = build_exp(two_phases("P 21/c", "R -3 c R"), line_end);
        EXPECT_EQ(symbol_of(bytes, 1), "P 21/c");
        EXPECT_EQ(symbol_of(bytes, 2), "R -3 c R");
        EXPECT_EQ(symbol_of(bytes, 3), std::nullopt);
    }
}

TEST(SpaceGroupRecord, TheSymbolIsColumns15To80WithoutTrailingBlanks) {
    // Columns 13 and 14 are not the symbol's, whatever they hold; a blank in column 15 stays.
    const std::string full(66, 'x');
    const std::string bytes = build_exp({"CRS1  SG SYMab" + full, "CRS2  SG SYM   P 1 21 1  ",
                                         "CRS3  SG SYM", "CRS4  SG SYM  I a 3 d\tx   "});
    EXPECT_EQ(symbol_of(bytes, 1), full);
    EXPECT_EQ(symbol_of(bytes, 2), " P 1 21 1");
    EXPECT_EQ(symbol_of(bytes, 3), "");
    EXPECT_EQ(symbol_of(bytes, 4), "I a 3 d\tx");
}

TEST(SpaceGroupRecord, OnlyTheKeyInColumns1To12Counts) {
    const std::string bytes = build_exp({
        " CRS1  SG SYM P 2",     // one column late
        "CRS1   SG SYM P 3",     // the key's blanks are two
        "CRS1  SG SY  P 4",      // not the key
        "crs1  sg sym  P 6",     // case counts
        "CRS1  SG SYM  P 21/c",  // the first record with the key
        "CRS1  SG SYM  P n m a", // not looked at
    });
    EXPECT_EQ(symbol_of(bytes, 1), "P 21/c");
}

TEST(SpaceGroupRecord, APhaseWithoutTheRecordOrOutsideOneToNineHasNone) {
    const std::string bytes = build_exp({"CRS1  SG SYM  P 21/c", "CRS0  SG SYM  P -1"});
    EXPECT_EQ(symbol_of(bytes, 2), std::nullopt);
    EXPECT_EQ(symbol_of(bytes, 0), std::nullopt);
    EXPECT_EQ(symbol_of(bytes, 10), std::nullopt);
    EXPECT_EQ(symbol_of(bytes, -1), std::nullopt);
    EXPECT_EQ(symbol_of("", 1), std::nullopt);
}

TEST(SpaceGroupRecord, ALastRecordCutShortIsNotRead) {
    // 79 bytes: fewer than a record.
    std::string cut = "CRS1  SG SYM  P 21/c";
    cut.resize(79, ' ');
    EXPECT_EQ(symbol_of(cut, 1), std::nullopt);
    // 80 bytes and no line end: a whole record.
    cut += ' ';
    EXPECT_EQ(symbol_of(cut, 1), "P 21/c");
}

TEST(SpaceGroupRecord, PhaseNumberOfAPnamRecord) {
    auto number_of = [](const std::string& text) {
        exp_record record{};
        std::copy(text.begin(), text.end(), record.begin());
        return exp_phase_number(record);
    };
    EXPECT_EQ(number_of("CRS1    PNAM  quartz"), 1);
    EXPECT_EQ(number_of("CRS9    PNAM  quartz"), 9);
    EXPECT_EQ(number_of("CRS0    PNAM  quartz"), std::nullopt);
    EXPECT_EQ(number_of("CRSx    PNAM  quartz"), std::nullopt);
    EXPECT_EQ(number_of("HST1    PNAM  quartz"), std::nullopt);
}

} // namespace
} // namespace peld
