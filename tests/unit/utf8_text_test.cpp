// UTF-8 as the outputs tell it from other text: each case's code point worked out from the bits
// of its bytes, and the malformed forms that Unicode's table of well-formed sequences excludes.
#include "text/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace peld {
namespace {

TEST(Utf8Text, SequencesAndTheirCodePoints) {
    const struct {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {std::string(1, '\0'), 0, 1},
        {"\x7f", 0x7F, 1},
        {"\xc2\x80", 0x80, 2},       // the least of two bytes
        {"\xc3\x85x", 0xC5, 2},      // A ring, then another letter
        {"\xdf\xbf", 0x7FF, 2},      // the most of two bytes
        {"\xe0\xa0\x80", 0x800, 3},  // the least of three
        {"\xe2\x82\xac", 0x20AC, 3}, // the euro sign
        {"\xef\xbf\xbd", 0xFFFD, 3}, // the replacement character
        {"\xf0\x90\x80\x80", 0x10000, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4}, // the last code point
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto sequence = utf8_sequence_at(c.bytes);
        ASSERT_TRUE(sequence.has_value());
        EXPECT_EQ(sequence->code_point, c.code_point);
        EXPECT_EQ(sequence->length, c.length);
        EXPECT_TRUE(is_utf8(c.bytes.substr(0, c.length)));
    }
}

TEST(Utf8Text, MalformedSequencesAreNone) {
    for (const std::string bytes : {
             "",     // nothing
             "\x80", // a continuation byte first
             "\xbf",
             "\xc0\x80", // overlong forms
             "\xc1\xbf",
             "\xe0\x9f\xbf",
             "\xf0\x8f\xbf\xbf",
             "\xed\xa0\x80", // surrogates
             "\xed\xbf\xbf",
             "\xf4\x90\x80\x80", // beyond U+10FFFF
             "\xf5\x80\x80\x80",
             "\xff",
             "\xc3", // cut short
             "\xe2\x82",
             "\xc3x", // a continuation that is none
             "\xe2\x82x",
         }) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(utf8_sequence_at(bytes).has_value());
        if (!bytes.empty()) {
            EXPECT_FALSE(is_utf8(bytes));
        }
    }
    EXPECT_TRUE(is_utf8("plain ASCII"));
    EXPECT_TRUE(is_utf8("\xc3\x85ngstr\xc3\xb6m"));
    EXPECT_FALSE(is_utf8("\xc3\x85ngstr\xf6m")); // a Latin-1 letter among UTF-8 ones
}

TEST(Utf8Text, ControlsAndNoncharacters) {
    for (const char32_t c : {0x80, 0x85, 0x9F, 0xFDD0, 0xFDEF, 0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF})
        EXPECT_TRUE(is_c1_or_noncharacter(c)) << std::hex << std::uint32_t(c);
    for (const char32_t c : {0x41, 0x7F, 0xA0, 0xC5, 0xFDCF, 0xFDF0, 0xFFFD, 0x10000, 0x10FFFD})
        EXPECT_FALSE(is_c1_or_noncharacter(c)) << std::hex << std::uint32_t(c);
}

} // namespace
} // namespace peld
