// The console reads answers as scanf's "%s", "%d" and "%lf" read them.
#include "driver/console.hpp"

#include "catch_fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace peld {
namespace {

TEST(Console, ReadsWordsAcrossBlankLinesAndKeepsTheRestOfTheLine) {
    std::istringstream in("  run1\n\n\t fclc  wingx\r\nlast");
    std::ostringstream out;
    console con(in, out);
    EXPECT_EQ(con.read_word(), "run1");
    EXPECT_EQ(con.read_word(), "fclc");
    EXPECT_EQ(con.read_word(), "wingx");
    EXPECT_EQ(con.read_word(), "last");
    const fatal_error end = test::catch_fatal([&] { con.read_word(); });
    EXPECT_EQ(end.stream, message_stream::standard_error);
    EXPECT_EQ(end.text, "Unexpected end of input.\n");
}

TEST(Console, ReadsNumbersAsScanfDoes) {
    // Each answer line, what each read gives in turn (nothing: not a number, line discarded).
    std::istringstream in("12abc\n"           // 12, then "abc" is not a number: discarded
                          "-7 +3\n"           // two integers
                          "x 5\n"             // x and the rest of its line are discarded
                          "99999999999\n"     // saturated
                          "2.5e1x 1e 0x1p3\n" // reals: 25, "x" discarded with its line
                          ".5 -inf nan\n"
                          "1e\n");
    std::ostringstream out;
    console con(in, out);
    EXPECT_EQ(con.read_int(), 12);
    EXPECT_EQ(con.read_int(), std::nullopt);
    EXPECT_EQ(con.read_int(), -7);
    EXPECT_EQ(con.read_int(), 3);
    EXPECT_EQ(con.read_int(), std::nullopt);
    EXPECT_EQ(con.read_int(), 2147483647);
    EXPECT_EQ(con.read_real(), 25.0);
    EXPECT_EQ(con.read_real(), std::nullopt);
    EXPECT_EQ(con.read_real(), 0.5);
    EXPECT_EQ(con.read_real(), -INFINITY);
    EXPECT_TRUE(std::isnan(con.read_real().value()));
    EXPECT_EQ(con.read_real(), 1.0); // the "e" without digits is left
    EXPECT_EQ(con.read_word(), "e");
    EXPECT_EQ(test::catch_fatal([&] { con.read_int(); }).text, "Unexpected end of input.\n");
}

TEST(Console, HexadecimalRealAsScanfReadsIt) {
    std::istringstream in("0x1p3 0x.8");
    std::ostringstream out;
    console con(in, out);
    EXPECT_EQ(con.read_real(), 8.0);
    EXPECT_EQ(con.read_real(), 0.5);
}

} // namespace
} // namespace peld
