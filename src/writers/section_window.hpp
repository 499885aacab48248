#pragma once
// The sections of a streamed map that the resampling writers' planes reach, a few at a time. A
// grid plane of constant Cartesian z lies between two sections when the sections follow c (the
// sampler's samples_by_plane()), so a writer that goes plane after plane needs two sections at
// a time on each thread that samples, not the whole map. The sections are read from the stream
// into buffers that are reused once no thread samples them, and a section that a later plane
// reaches again is read once while it stays in one of them.
#include "model/fourier_map.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace peld {

class section_window {
  public:
    // The sections of `stream`, `sections` of `nrho` values each, for up to `threads` threads
    // that hold them at once.
    section_window(section_stream& stream, std::size_t sections, std::size_t nrho,
                   std::size_t threads);
    section_window(const section_window&) = delete;
    section_window& operator=(const section_window&) = delete;

    // Where the values of each section lie while a buffer keeps it (null for the others): the
    // table of a sampler's lines. A thread reads only the entries of the sections it holds; the
    // window changes only those of sections that no thread holds.
    const float* const* table() const { return table_.data(); }

    // One thread's sections: those of the plane it samples.
    class hold {
      public:
        explicit hold(section_window& window);
        hold(const hold&) = delete;
        hold& operator=(const hold&) = delete;
        ~hold();

        // Holds sections `lower` and `lower + 1` (none for a `lower` outside the map, only
        // `lower` for the last section), letting go of the ones held before. A read that fails
        // ends the run with the reader's message, here or in any thread that waits for the
        // same section.
        void keep_plane(std::int64_t lower);

      private:
        section_window& window_;
        std::vector<std::int64_t> held_; // the sections taken, at most two
    };

  private:
    struct buffer {
        std::unique_ptr<float[]> values;
        std::int64_t section = -1; // -1: none
        std::size_t users = 0;
        bool reading = false;
        std::uint64_t last_use = 0;
    };
    // Makes table()[k] the values of section k until release(k).
    void take(std::int64_t k);
    void release(std::int64_t k);

    section_stream& stream_;
    const std::size_t nrho_;
    // Buffers made before an idle one is reused: two for each thread that holds, and a few
    // more that keep sections for the planes after.
    const std::size_t made_before_reuse_;
    std::mutex mutex_;
    std::condition_variable read_;
    std::vector<std::unique_ptr<buffer>> buffers_;
    std::vector<buffer*> of_section_; // the buffer that holds or reads each section, or null
    std::vector<const float*> table_;
    std::uint64_t uses_ = 0;
    std::mutex file_; // the stream reads one section at a time
};

} // namespace peld
