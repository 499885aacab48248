// The text writers format pieces of their output on worker threads: the bytes must be those of
// one thread whatever the number of threads. The output layer's pieces in-process, then every
// format of the program on maps large enough for many pieces, with 1, 2, 3 and 8 threads.
#include "writers/output/piece_writers.hpp"

#include "catch_fatal.hpp"
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace peld {
namespace {

// Piece i: its number and i lines of text, so pieces differ in size.
void put_piece(output_stream& out, std::size_t i) {
    out.write("piece ");
    out.integer(static_cast<std::int64_t>(i), 0);
    out.put('\n');
    for (std::size_t line = 0; line < i; ++line) {
        // Width 12 with 6 decimals has to match the %12.6f of the expected text in the first test,
        // which compares this output byte for byte.
        out.fixed(static_cast<double>(line) / 7.0, 12, 6);
        out.put('\n');
    }
}

// The expected text is built here with snprintf on one thread, so the reference owes nothing to
// the code under test. Piece 0 is its heading alone and piece 299 has 299 lines: later pieces take
// longer to format, and a piece written in the order of completion instead of the order of adding
// would show.
TEST(PieceWriters, WriteThePiecesInTheirOrderWhateverTheThreads) {
    constexpr std::size_t PIECES = 300;
    std::string expected;
    for (std::size_t i = 0; i < PIECES; ++i) {
        expected += "piece " + std::to_string(i) + "\n";
        for (std::size_t line = 0; line < i; ++line) {
            char field[32];
            std::snprintf(field, sizeof field, "%12.6f\n", static_cast<double>(line) / 7.0);
            expected += field;
        }
    }
    for (const std::size_t threads : {1u, 2u, 3u, 8u}) {
        string_sink sink;
        output_stream out(sink, "test output");
        out.write("before\n");
        {
            // The block ends the life of the pieces before the stream is written directly again.
            // "before" and "after" show that text put straight into the stream keeps its place
            // around the pieces.
            piece_writers pieces(out, threads);
            for (std::size_t i = 0; i < PIECES; ++i)
                pieces.add(
                    [i](output_stream& text, std::span<const float>) { put_piece(text, i); });
            // finish has to come before "after" is written, since pieces may still be waiting for
            // their turn until it returns.
            pieces.finish();
        }
        out.write("after\n");
        out.finish();
        EXPECT_EQ(sink.bytes, "before\n" + expected + "after\n") << threads << " threads";
    }
}

TEST(PieceWriters, APieceLargerThanTheBufferIsWrittenWhole) {
    string_sink sink;
    output_stream out(sink, "test output");
    // This piece cannot fit in one buffer of the stream, whatever the capacity is. The one-letter
    // pieces on either side show text lost, repeated or moved at its two ends.
    const std::string big(output_stream::CAPACITY + 12345, 'x');
    piece_writers pieces(out, 3);
    pieces.add([](output_stream& text, std::span<const float>) { text.write("a"); });
    // The lambda holds a reference, so the string must outlive the call to finish. Putting single
    // characters makes the text pass the capacity in the middle of the piece, not in one large
    // write.
    pieces.add([&big](output_stream& text, std::span<const float>) {
        for (const char c : big) text.put(c);
    });
    pieces.add([](output_stream& text, std::span<const float>) { text.write("b"); });
    pieces.finish();
    out.finish();
    EXPECT_EQ(sink.bytes, "a" + big + "b");
}

TEST(PieceWriters, APieceHasItsOwnCopyOfItsValues) {
    string_sink sink;
    output_stream out(sink, "test output");
    std::string expected;
    {
        piece_writers pieces(out, 3);
        // One buffer serves all 50 pieces. If a piece kept only a view of it, a worker that
        // formats late would print the values of a later piece.
        std::vector<float> buffer(5);
        for (int i = 0; i < 50; ++i) {
            // The values are whole numbers up to 494, exact in float, so the float printed by the
            // piece and the double printed below give the same text: i = 12, k = 3 is "123.0" in
            // six columns both ways.
            for (int k = 0; k < 5; ++k) buffer[static_cast<std::size_t>(k)] = 10.0f * i + k;
            pieces.add(
                [](output_stream& text, std::span<const float> values) {
                    for (const float v : values) text.fixed(v, 6, 1);
                    text.put('\n');
                },
                buffer); // overwritten for the next piece at once
            for (int k = 0; k < 5; ++k) {
                char field[16];
                std::snprintf(field, sizeof field, "%6.1f", 10.0 * i + k);
                expected += field;
            }
            expected += '\n';
        }
        pieces.finish();
    }
    out.finish();
    EXPECT_EQ(sink.bytes, expected);
}

TEST(PieceWriters, AFailedPieceOrWriteEndsTheRunWithItsError) {
    {
        string_sink sink;
        output_stream out(sink, "test output");
        piece_writers pieces(out, 2);
        // The whole loop is inside the check because the exception, thrown while a piece is
        // formatted, may come back to the caller from a later add as well as from finish.
        EXPECT_THROW(
            {
                for (std::size_t i = 0; i < 100; ++i)
                    pieces.add([i](output_stream& text, std::span<const float>) {
                        // Piece 5 is early among the 100, so many pieces are still to be added
                        // when it fails; the caller must get the error all the same and not wait
                        // for ever.
                        if (i == 5) throw std::runtime_error("piece 5");
                        put_piece(text, i);
                    });
                pieces.finish();
            },
            std::runtime_error);
    }
    test::failing_sink refusing;
    output_stream out(refusing, "full.txt");
    // The pieces are made inside the lambda, so that when the error leaves it they are destroyed
    // while the stream they refer to still exists.
    const fatal_error fault = test::catch_fatal([&] {
        piece_writers pieces(out, 4);
        for (std::size_t i = 0; i < 100; ++i)
            pieces.add([i](output_stream& text, std::span<const float>) { put_piece(text, i); });
        pieces.finish();
    });
    // The message carries the name given to the stream, which is how the user learns which output
    // failed.
    EXPECT_STREQ(fault.what(), "Error writing full.txt.\n");
}

// The caller writes every piece, so that a write is never made on a worker, which only formats:
// the writes then overlap the formatting of the pieces after them. A piece whose text passes
// the stream's buffer reaches the sink whole all the same.
TEST(PieceWriters, TheCallerMakesEveryWrite) {
    // Notes the thread of each write call beside the bytes. It has no lock, as the rule under test
    // is that a single thread makes the writes.
    struct thread_sink final : byte_sink {
        bool write(const char* data, std::size_t size) override {
            writers.push_back(std::this_thread::get_id());
            bytes.append(data, size);
            return true;
        }
        std::vector<std::thread::id> writers;
        std::string bytes;
    };
    for (const std::size_t threads : {2u, 3u, 8u}) {
        thread_sink sink;
        output_stream out(sink, "test output");
        std::string expected;
        {
            piece_writers pieces(out, threads);
            for (std::size_t i = 0; i < 200; ++i) {
                // Pieces 7, 57, 107 and 157 are larger than the stream's buffer; the others have
                // 1000 to 1199 bytes, so both kinds of write occur among the same workers.
                const std::size_t size = i % 50 == 7 ? output_stream::CAPACITY + 99 : 1000 + i;
                // Neighbouring pieces have different letters (25 is z, 26 is a again), so two
                // pieces that change places alter the text.
                const char c = static_cast<char>('a' + i % 26);
                expected.append(size, c);
                pieces.add([size, c](output_stream& text, std::span<const float>) {
                    for (std::size_t k = 0; k < size; ++k) text.put(c);
                });
            }
            pieces.finish();
        }
        out.finish();
        // A plain comparison, because EXPECT_EQ would print both long strings on a failure.
        EXPECT_TRUE(sink.bytes == expected) << threads << " threads";
        // Without a recorded write the loop below would pass having checked nothing.
        ASSERT_FALSE(sink.writers.empty());
        for (const std::thread::id writer : sink.writers)
            EXPECT_EQ(writer, std::this_thread::get_id()) << threads << " threads";
    }
}

#ifdef __linux__
// Without PELD_THREADS the threads are the cores that the process may run on (as taskset or a
// container sets them), not all the machine's.
TEST(PieceWriters, ThreadsOfTheCoresTheProcessMayRunOn) {
    // The mask is kept to be put back at the end: threads and child processes inherit it, so a
    // pinned mask would also narrow the later tests.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one core";
    std::vector<int> cores;
    // The two cores are taken from the allowed set, not assumed to be 0 and 1: in a container they
    // may be 4 and 5, and Linux refuses a mask with no allowed core in it.
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &before)) cores.push_back(c);
    const char* setting = std::getenv("PELD_THREADS");
    // The value is copied because the pointer from getenv may no longer hold once the variable is
    // changed or removed.
    const std::optional<std::string> kept =
        setting ? std::optional<std::string>(setting) : std::nullopt;
    unsetenv("PELD_THREADS");
    const std::size_t all = writer_threads();
    EXPECT_EQ(all, std::min<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&before)),
                                         MAX_WRITER_THREADS));
    for (const std::size_t count : {1u, 2u}) {
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (std::size_t c = 0; c < count; ++c) CPU_SET(cores[c], &pinned);
        // The calling thread's mask is the one the program's main thread has.
        ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
        EXPECT_EQ(writer_threads(), count);
        // Five is more than the one or two cores allowed here, so the result can only come from
        // the setting.
        setenv("PELD_THREADS", "5", 1);
        EXPECT_EQ(writer_threads(), 5u); // the setting stands
        unsetenv("PELD_THREADS");
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    if (kept) setenv("PELD_THREADS", kept->c_str(), 1);
}
#endif

TEST(PieceWriters, ThreadsSetting) {
    struct setting_case {
        const char* text;
        std::size_t threads; // 0: no setting
    };
    // A number counts only when the whole text is digits: a sign, a space or a trailing letter
    // means no setting, as does 0. Numbers above 8 give 8, and so does the last case, which is too
    // large for 64 bits and must neither wrap round nor be rejected.
    const setting_case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"3", 3},
        {"8", 8},
        {"9", 8},
        {"64", 8},
        {"-2", 0},
        {"2x", 0},
        {" 2", 0},
        {"two", 0},
        {"99999999999999999999", 8},
    };
    for (const setting_case& c : cases)
        EXPECT_EQ(threads_of_setting(c.text), c.threads) << (c.text ? c.text : "(none)");
}

// --- the program -----------------------------------------------------------------------------

// PELD_THREADS for the runs started while it lives.
class threads_set {
  public:
    // The old value is read before it is replaced. The variable is set in this process, and the
    // program inherits it when it is started.
    explicit threads_set(const std::string& value) {
        if (const char* before = std::getenv("PELD_THREADS")) before_ = before;
        setenv("PELD_THREADS", value.c_str(), 1);
    }
    ~threads_set() {
        if (before_)
            setenv("PELD_THREADS", before_->c_str(), 1);
        else
            unsetenv("PELD_THREADS");
    }
    // A copy would restore the variable a second time, at the end of its own life.
    threads_set(const threads_set&) = delete;
    threads_set& operator=(const threads_set&) = delete;

  private:
    // Empty when the variable was not set, which differs from set to an empty text; the destructor
    // then removes it.
    std::optional<std::string> before_;
};

// A smooth map with a peak and a hole, of points enough for many pieces of every text writer.
test::map_spec wavy_map(std::array<std::int32_t, 3> nxyzt, std::int32_t msect,
                        std::array<std::int32_t, 3> origin) {
    // Values run across fastest, then down, one vector for each section. The first value is -0.004
    // * (-20) * (-15) = -1.2.
    test::map_spec source;
    source.maptyp = "DELF";
    source.nxyzt = nxyzt;
    // The cell repeats every 40 points but the values do not: across index 40 of the first row is
    // about -0.05, not -1.2. Where a map passes one period, a -cell output therefore depends on
    // which copy is taken, and that choice must not vary with the threads.
    source.nxyzi = {40, 40, 40};
    source.nxyzo = origin;
    source.msect = msect;
    for (std::int32_t k = 0; k < nxyzt[2]; ++k) {
        std::vector<float> values;
        for (std::int32_t j = 0; j < nxyzt[1]; ++j)
            for (std::int32_t i = 0; i < nxyzt[0]; ++i)
                values.push_back(static_cast<float>(3.0 * std::sin(0.31 * i) * std::cos(0.17 * j) +
                                                    std::sin(0.23 * k + 0.1 * i) -
                                                    0.004 * (i - 20) * (j - 15)));
        source.sections.push_back(values);
    }
    return source;
}

struct threads_map {
    const char* name;
    test::map_spec map;
    std::array<double, 6> cell;
};

TEST(WriterThreads, EveryFormatGivesTheBytesOfOneThread) {
    // The first map has 73920 values and starts at the origin; the second has 70110, another
    // section axis, negative starting indices and oblique angles.
    const threads_map maps[] = {
        {"ortho", wavy_map({44, 42, 40}, 3, {0, 0, 0}), {10, 11, 12, 90, 90, 90}},
        {"tric", wavy_map({41, 38, 45}, 1, {-3, -2, -4}), {7.1, 8.3, 9.7, 78, 84, 69}},
    };
    const std::vector<std::vector<std::string>> options = {
        {"-ascii", "3", "2.5"},
        {"-ascii", "6", "0.01"},
        {"-wingx"},
        {"-march"},
        {"-xd"},
        {"-ccp4"},
        {"-ccp4", "-cell"},
        {"-peaks", "-delf"},
        {"-cube"},
        {"-report", "-delf"},
    };
    for (const threads_map& m : maps) {
        test::temp_folder folder;
        test::write_file(folder.file(std::string(m.name) + ".delf"), test::build_map(m.map));
        test::write_file(folder.file(std::string(m.name) + ".exp"),
                         test::build_exp(test::phase_records(
                             1, m.name, m.cell,
                             {{"SI", 0.5, 0.25, 0, 1, "SI1"}, {"O ", 0.1, 0.2, 0.3, 1, "O1"}})));
        for (std::vector<std::string> arguments : options) {
            // The peaks and report entries already name the map type; the others get it here,
            // after their own numbers, as in -ascii 3 2.5 -delf -o out ortho.
            if (arguments[0] != "-peaks" && arguments[0] != "-report") arguments.push_back("-delf");
            arguments.insert(arguments.end(), {"-o", "out", m.name});
            std::string one;
            for (const char* threads : {"1", "2", "3", "8"}) {
                const threads_set set(threads);
                // All runs write the same name, so a file left by the run before could pass for
                // the output of one that wrote nothing. Removing a file that does not exist is no
                // error.
                std::filesystem::remove(folder.file("out"));
                const test::run_result run = test::run_binary(folder.path(), arguments);
                // Only the status is checked, not the messages: the second map has 38 of the 40
                // rows down, so -cell leaves points unreached, which gives a warning and still
                // status 0.
                ASSERT_EQ(run.status, 0) << m.name << ' ' << arguments[0] << ": " << run.err;
                const std::string bytes = test::read_file(folder.file("out"));
                // The first turn, with one thread, supplies the reference for the other three.
                if (one.empty()) {
                    one = bytes;
                    // Many pieces for the threads of the text writers.
                    if (arguments[0] == "-ascii" || arguments[0] == "-march" ||
                        arguments[0] == "-xd") {
                        EXPECT_GT(one.size(), 500000u) << m.name << ' ' << arguments[0];
                    }
                } else {
                    EXPECT_TRUE(bytes == one)
                        << m.name << ' ' << arguments[0] << " with " << threads << " threads";
                }
            }
        }
    }
}

// A map of more than 4 MiB held whole is read on the threads too, each a run of its sections:
// the outputs that hold it are those of one thread.
TEST(WriterThreads, AMapReadOnThreadsGivesTheBytesOfOneThread) {
    test::temp_folder folder;
    // 104 x 101 x 103 is 1081912 values, or 4327648 bytes as floats, just above the 4194304 of 4
    // MiB. A smaller map here would no longer reach the threaded reading.
    test::write_file(folder.file("big.delf"),
                     test::build_map(wavy_map({104, 101, 103}, 3, {0, 0, 0})));
    test::write_file(folder.file("big.exp"),
                     test::build_exp(test::phase_records(1, "big", {10, 11, 12, 90, 90, 90},
                                                         {{"SI", 0.5, 0.25, 0, 1, "SI1"}})));
    const std::vector<std::vector<std::string>> options = {{"-march"}, {"-xd"}, {"-ccp4", "-cell"}};
    for (std::vector<std::string> arguments : options) {
        const std::string format = arguments[0];
        arguments.insert(arguments.end(), {"-delf", "-o", "out", "big"});
        std::string one;
        for (const char* threads : {"1", "2", "3", "8"}) {
            const threads_set set(threads);
            std::filesystem::remove(folder.file("out"));
            const test::run_result run = test::run_binary(folder.path(), arguments);
            ASSERT_EQ(run.status, 0) << format << ": " << run.err;
            const std::string bytes = test::read_file(folder.file("out"));
            if (one.empty())
                one = bytes;
            else
                EXPECT_TRUE(bytes == one) << format << " with " << threads << " threads";
        }
    }
}

} // namespace
} // namespace peld
