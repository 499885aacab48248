// The output layer against printf's conversions: a column of cases, the text printf writes for
// each worked out by hand from the C standard's rules.
#include "catch_fatal.hpp"
#include "map_builder.hpp"
#include "model/little_endian.hpp"
#include "run_binary.hpp"
#include "text/printf_fields.hpp"
#include "write_in_memory.hpp"
#include "writers/output/output_file.hpp"
#include "writers/output/output_stream.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace peld {
namespace {

struct fixed_case {
    double value;
    int width, precision;
    const char* text;
};

TEST(NumberFormat, FixedMatchesPrintfConversions) {
    const fixed_case cases[] = {
        {12.7, 6, 0, "    13"},
        {-12.5, 6, 0, "   -12"}, // round half to even on the exact binary value
        {0.5, 6, 0, "     0"},
        {1.5, 6, 0, "     2"},
        {2.5, 0, 0, "2"},
        {123456789.0, 6, 0, "123456789"}, // wider than its field: written in full
        {3.14159265, 12, 6, "    3.141593"},
        {-5.1e-11, 15, 8, "    -0.00000000"},
        {-0.0, 0, 6, "-0.000000"},
        {90.0 * 0.01745329252, 15, 8, "     1.57079633"},
        {1e22, 0, 1, "10000000000000000000000.0"}, // exactly representable
        {std::numeric_limits<double>::infinity(), 6, 2, "   inf"},
        {-std::numeric_limits<double>::infinity(), 0, 6, "-inf"},
        {std::nan(""), 5, 6, "  nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed_text(c.value, c.width, c.precision), c.text) << c.value;
}

TEST(NumberFormat, ScientificAndIntegerMatchPrintfConversions) {
    EXPECT_EQ(scientific_text(0.0, 15, 5), "    0.00000E+00");
    EXPECT_EQ(scientific_text(-1234.5678, 13, 4), "  -1.2346E+03");
    EXPECT_EQ(scientific_text(6.02e-123, 13, 4), "  6.0200E-123");
    EXPECT_EQ(scientific_text(9.99995, 13, 4), "   1.0000E+01");
    EXPECT_EQ(scientific_text(std::numeric_limits<double>::infinity(), 13, 4), "          INF");
    EXPECT_EQ(int_text(0, 8), "       0");
    EXPECT_EQ(int_text(-2147483648LL, 10), "-2147483648");
    EXPECT_EQ(int_text(42, 15), "             42");
}

// Over many values the layer and the C library agree to the byte: the layer is meant to be
// printf, only faster.
TEST(NumberFormat, AgreesWithTheCLibraryOnRandomValues) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    char expected[512];
    for (int n = 0; n < 20000; ++n) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        const int precision = n % 9;
        std::snprintf(expected, sizeof expected, "%*.*f", precision + 6, precision, v);
        ASSERT_EQ(fixed_text(v, precision + 6, precision), expected) << v;
        std::snprintf(expected, sizeof expected, "%13.4E", v);
        ASSERT_EQ(scientific_text(v, 13, 4), expected) << v;
    }
}

TEST(OutputStream, WritesThroughItsBufferAndReportsTheFirstFailedWrite) {
    string_sink sink;
    output_stream out(sink, "out.txt");
    out.write("x=");
    out.fixed(2.5, 8, 3);
    out.put('|');
    out.integer(-7, 4);
    out.scientific(0.000123, 13, 4);
    out.i32_le(1);
    for (int i = 0; i < 400000; ++i) out.write("0123456789"); // several buffer fills
    EXPECT_EQ(out.position(), 32u + 4000000u);
    out.finish();
    EXPECT_EQ(sink.bytes.substr(0, 32), std::string("x=   2.500|  -7   1.2300E-04\1\0\0\0", 32));
    EXPECT_EQ(sink.bytes.size(), 32u + 4000000u);

    test::failing_sink full;
    output_stream refused(full, "/dev/full");
    refused.write("data");
    EXPECT_EQ(test::catch_fatal([&] { refused.finish(); }).text, "Error writing /dev/full.\n");
}

// Fields formatted straight into the buffer, across its fills, and bytes written over once the
// figures of a header are known: in memory, in a file, and refused by a sink that cannot.
TEST(OutputStream, WritesFieldsAndWritesOverAHeader) {
    string_sink sink;
    output_stream out(sink, "out.bin");
    out.write("HEAD");
    const std::uint64_t start = out.position();
    out.write("ab??cd");
    out.fields(300000, 20, [](char* at, std::size_t i) {
        return put_fixed(at, static_cast<double>(i % 7) * 0.5, 5, 1);
    });
    out.rewrite(start + 2, "XY", 2);
    out.put('|');
    out.finish();
    ASSERT_EQ(sink.bytes.size(), 10u + 5 * 300000u + 1);
    EXPECT_EQ(sink.bytes.substr(0, 25), "HEADabXYcd  0.0  0.5  1.0");
    EXPECT_EQ(sink.bytes.substr(10 + 5 * 299999), "  0.0|"); // 299999 = 7 x 42857
    EXPECT_TRUE(out.can_rewrite());

    test::temp_folder folder;
    {
        output_file file(folder.file("out.ccp4"), file_mode::binary);
        output_stream to_file(file, file.name());
        EXPECT_TRUE(to_file.can_rewrite());
        to_file.write("????");
        for (int i = 0; i < 300000; ++i) to_file.write("0123456789");
        to_file.rewrite(0, "MAP ", 4);
        to_file.write("end");
        to_file.finish();
        file.close();
    }
    const std::string bytes = test::read_file(folder.file("out.ccp4"));
    ASSERT_EQ(bytes.size(), 4u + 3000000u + 3);
    EXPECT_EQ(bytes.substr(0, 14), "MAP 0123456789");
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "89end");

    test::failing_sink pipe; // a sink that cannot write over its bytes
    output_stream refused(pipe, "pipe");
    EXPECT_FALSE(refused.can_rewrite());
    EXPECT_EQ(test::catch_fatal([&] { refused.rewrite(0, "x", 1); }).text, "Error writing pipe.\n");
}

TEST(OutputFile, ReportsOpenAndWriteFailures) {
    test::temp_folder folder;
    const fatal_error open_fault = test::catch_fatal(
        [&] { output_file out(folder.file("no/such/folder/out.txt"), file_mode::text); });
    EXPECT_EQ(open_fault.stream, message_stream::standard_error);
    EXPECT_EQ(open_fault.text,
              "Can't open " + folder.file("no/such/folder/out.txt") + " for output.\n");

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    output_file full("/dev/full", file_mode::binary);
    EXPECT_FALSE(full.write("data", 4)); // unbuffered: the device refuses at once
}

// A table stored row by row comes out column by column: one that fits the buffer many times, one
// whose columns fill the buffer several times over, and one whose single column is longer than
// the buffer; tables whose sides are and are not multiples of the 4 x 4 blocks the columns are
// turned in, and one wider than a band of 128 columns by a few. Values r * columns + c are exact
// in float and name their place. Tables that come a band of rows at a time give the same bytes.
TEST(OutputFile, WritesATableColumnByColumn) {
    struct table_case {
        std::size_t rows, columns;
    };
    for (const table_case t :
         {table_case{3, 5}, table_case{700, 300}, table_case{300000, 2}, table_case{4, 4},
          table_case{1, 9}, table_case{9, 1}, table_case{8, 12}, table_case{7, 133},
          table_case{134, 131}, table_case{5, 700}, table_case{2, 20000}}) {
        std::vector<float> values(t.rows * t.columns);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
        // Whole, and a band of rows at a time where the table fits the buffer (1 MiB) and a row
        // a band.
        const bool fits = t.rows * t.columns * 4 <= (std::size_t{1} << 20) &&
                          t.columns <= output_stream::BAND_VALUES;
        for (const bool bands : {false, true}) {
            string_sink sink;
            output_stream out(sink, "table.bin");
            out.put('<');
            if (bands) {
                std::size_t next_row = 0;
                const bool written = out.f32_le_transposed_by_bands(
                    t.rows, t.columns, [&](std::size_t first, std::size_t count) {
                        EXPECT_EQ(first, next_row);
                        EXPECT_LE(count * t.columns, output_stream::BAND_VALUES);
                        next_row = first + count;
                        return std::span<const float>(values.data() + first * t.columns,
                                                      count * t.columns);
                    });
                ASSERT_EQ(written, fits) << t.rows;
                if (!written) continue;
                EXPECT_EQ(next_row, t.rows);
            } else {
                out.f32_le_transposed(values.data(), t.rows, t.columns);
            }
            out.put('>');
            out.finish();
            const std::string& bytes = sink.bytes;
            ASSERT_EQ(bytes.size(), 2 + 4 * values.size()) << t.rows;
            EXPECT_EQ(bytes.front(), '<');
            EXPECT_EQ(bytes.back(), '>');
            std::size_t at = 1;
            for (std::size_t c = 0; c < t.columns; ++c)
                for (std::size_t r = 0; r < t.rows; ++r, at += 4) {
                    const std::size_t expected = r * t.columns + c;
                    const float value =
                        decode_f32_le(reinterpret_cast<const unsigned char*>(bytes.data() + at));
                    ASSERT_EQ(value, static_cast<float>(expected))
                        << t.rows << ' ' << r << ' ' << c;
                }
        }
    }
}

// A row of floats comes out as little-endian words in order: a short row after a byte, and rows
// that end and begin across a buffer's fill (262144 floats fill it).
TEST(OutputFile, WritesARowOfFloatsInOrder) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{300001}}) {
        std::vector<float> values(count);
        for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(i) - 0.5f;
        string_sink sink;
        output_stream out(sink, "row.bin");
        out.put('<');
        out.f32_le_row(values.data(), count);
        out.f32_le_row(values.data(), count);
        out.put('>');
        out.finish();
        const std::string& bytes = sink.bytes;
        ASSERT_EQ(bytes.size(), 2 + 8 * count);
        EXPECT_EQ(bytes.front(), '<');
        EXPECT_EQ(bytes.back(), '>');
        for (std::size_t i = 0; i < 2 * count; ++i) {
            const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + 1 + 4 * i);
            ASSERT_EQ(decode_u32_le(at), std::bit_cast<std::uint32_t>(values[i % count])) << i;
        }
    }
}

} // namespace
} // namespace peld
