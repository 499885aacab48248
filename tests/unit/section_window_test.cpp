// The window on a streamed map's sections: a thread holds the two sections of its plane, a
// section read once serves every plane that reaches it while it stays in a buffer, the buffers
// are few however many sections the map has, and a read that fails reaches every thread that
// waits for it.
#include "writers/section_window.hpp"

#include "catch_fatal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace peld {
namespace {

// Section k holds 1000 k + i at value i; the reads of each section are counted, and a section
// may be made to fail as a file that has shrunk does.
class counted_stream final : public section_stream {
  public:
    explicit counted_stream(std::size_t sections) : reads(sections) {}

    std::span<const float> section(std::size_t) override { return {}; }
    std::span<const float> piece(std::size_t, std::size_t, std::size_t) override { return {}; }
    void read_values(std::size_t k, std::size_t first, std::span<float> to) override {
        ++reads[k];
        if (static_cast<std::int64_t>(k) == failing)
            fail_on_stderr("Error reading Fourier map file; file is truncated.\n");
        for (std::size_t i = 0; i < to.size(); ++i)
            to[i] = static_cast<float>(1000 * k + first + i);
    }

    std::vector<std::atomic<int>> reads;
    std::int64_t failing = -1;
};

constexpr std::size_t NRHO = 50;

void expect_section(const section_window& window, std::size_t k) {
    const float* values = window.table()[k];
    ASSERT_NE(values, nullptr) << "section " << k;
    EXPECT_EQ(values[0], static_cast<float>(1000 * k));
    EXPECT_EQ(values[NRHO - 1], static_cast<float>(1000 * k + NRHO - 1));
}

TEST(SectionWindow, HoldsThePlanesSectionsAndReadsEachOnceGoingUp) {
    constexpr std::size_t SECTIONS = 40;
    counted_stream stream(SECTIONS);
    section_window window(stream, SECTIONS, NRHO, 1);
    std::set<const float*> buffers;
    {
        section_window::hold hold(window);
        // Planes go up through the sections, several planes between two of them, and some
        // planes skip one; the last section has no section above it.
        for (const std::int64_t lower : {-1, 0, 0, 1, 1, 2, 4, 5, 5, 7, 20, 21, 38, 39, 40, -1}) {
            hold.keep_plane(lower);
            if (lower < 0 || lower >= static_cast<std::int64_t>(SECTIONS)) continue;
            const auto k = static_cast<std::size_t>(lower);
            expect_section(window, k);
            buffers.insert(window.table()[k]);
            if (k + 1 < SECTIONS) {
                expect_section(window, k + 1);
                buffers.insert(window.table()[k + 1]);
            }
        }
    }
    for (std::size_t k = 0; k < SECTIONS; ++k) {
        const bool reached = k <= 8 || (k >= 20 && k <= 22) || k >= 38;
        EXPECT_EQ(stream.reads[k], reached ? 1 : 0) << "section " << k;
    }
    // One thread: at most six buffers, reused in turn.
    EXPECT_LE(buffers.size(), 6u);
}

TEST(SectionWindow, ThreadsShareTheSectionsTheyHoldAtOnce) {
    constexpr std::size_t SECTIONS = 300, THREADS = 8;
    counted_stream stream(SECTIONS);
    section_window window(stream, SECTIONS, NRHO, THREADS);
    std::atomic<int> wrong = 0;
    std::mutex seen_lock;
    std::set<const float*> buffers;
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            section_window::hold hold(window);
            // Every thread goes up through the planes, a plane between each pair of sections,
            // each from its own start, so that they reach the same sections at different times.
            for (std::size_t step = 0; step < SECTIONS; ++step) {
                const std::size_t k = (step + 37 * t) % (SECTIONS - 1);
                hold.keep_plane(static_cast<std::int64_t>(k));
                for (const std::size_t s : {k, k + 1}) {
                    const float* values = window.table()[s];
                    if (values[0] != static_cast<float>(1000 * s) ||
                        values[NRHO - 1] != static_cast<float>(1000 * s + NRHO - 1))
                        ++wrong;
                    const std::lock_guard lock(seen_lock);
                    buffers.insert(values);
                }
            }
        });
    threads.clear();
    EXPECT_EQ(wrong, 0);
    // Two buffers for each thread that holds, and four idle ones: 20 at most.
    EXPECT_LE(buffers.size(), 2 * THREADS + 4);
}

TEST(SectionWindow, AFailedReadReachesEveryThreadThatWaitsForIt) {
    constexpr std::size_t SECTIONS = 12, THREADS = 6;
    counted_stream stream(SECTIONS);
    stream.failing = 5;
    section_window window(stream, SECTIONS, NRHO, THREADS);
    std::vector<std::string> faults(THREADS);
    std::barrier start(THREADS);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                section_window::hold hold(window);
                start.arrive_and_wait();
                faults[t] = test::catch_fatal([&] { hold.keep_plane(4); }).text;
            });
    }
    for (const std::string& fault : faults)
        EXPECT_EQ(fault, "Error reading Fourier map file; file is truncated.\n");
    // The sections that did not fail are still served.
    section_window::hold hold(window);
    hold.keep_plane(3);
    expect_section(window, 3);
    expect_section(window, 4);
}

} // namespace
} // namespace peld
