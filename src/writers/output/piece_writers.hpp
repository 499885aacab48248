#pragma once
// Text that one core cannot format as fast as a disk takes it (the ASCII dump, the resampled
// grids) is cut into pieces that follow each other in the file: worker threads format pieces
// into buffers of their own, and the caller, which hands out the pieces, also writes each
// finished one to the output in its turn. A worker only formats, so the writes of the pieces
// overlap the formatting of the ones after them. The bytes are those of formatting the pieces
// one after the other; LEAST_WAITING pieces (or as many as the writer asks) wait in memory, or
// two more than there are threads where that is more, and their buffers are reused from piece
// to piece.
#include "writers/output/output_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace peld {

// The most threads that format pieces.
inline constexpr std::size_t MAX_WRITER_THREADS = 8;

// The threads a conversion formats with: PELD_THREADS when it is a whole number from 1 on (at
// most MAX_WRITER_THREADS), otherwise the cores it may run on, at most MAX_WRITER_THREADS. 1 is
// the single thread of old, without workers.
std::size_t writer_threads();

// The thread count that a PELD_THREADS text sets, or 0 when it sets none (not a whole number of
// at least 1, or missing).
std::size_t threads_of_setting(const char* text);

class piece_writers {
  public:
    // The pieces that wait in memory on up to 8 threads. Measured on two cores, the writes
    // want as many finished pieces ahead of them as on eight: with four, the run was slower
    // than with eight threads.
    static constexpr std::size_t LEAST_WAITING = 10;
    // The most finished pieces written in one call to the system: some 1 MB. Measured at 192^3,
    // writing the Marching Cubes file's 113 MB in calls of 1 MB took 15 ms, in calls of a
    // piece (260 KB) 17.5 ms.
    static constexpr std::size_t MOST_GATHERED = 4;

    // A piece's work: it formats its text into the stream it is given, which is its own, from
    // the values given with it (a copy that the piece owns while it works).
    using piece = std::function<void(output_stream& text, std::span<const float> values)>;

    // `threads` workers (at least 1) format the pieces that the caller's thread writes to `out`,
    // with up to `waiting` pieces in memory (at least two more than the threads).
    piece_writers(output_stream& out, std::size_t threads, std::size_t waiting = LEAST_WAITING);
    piece_writers(const piece_writers&) = delete;
    piece_writers& operator=(const piece_writers&) = delete;
    // Stops the workers; pieces not yet written are dropped (the run is failing).
    ~piece_writers();

    // Queues the next piece with a copy of `values`, once fewer than the most wait: while the
    // most wait, it writes the oldest, once it is finished. The exception of a piece, or of the
    // write of one, comes out here (or in next_values()) or in finish().
    void add(piece work, std::span<const float> values = {});
    // Room for `count` values of the next piece, to be filled before add() queues it (given no
    // values then): for values read straight into the piece's copy.
    std::span<float> next_values(std::size_t count);
    // Writes the pieces still waiting, each once it is finished.
    void finish();

  private:
    struct job {
        piece work;
        std::vector<float> values; // kept from piece to piece, as the buffers are
        string_sink bytes;
        std::unique_ptr<output_stream> text;
        bool done = false; // under the lock
        std::exception_ptr failure;
    };
    void work();
    // Runs the piece's work, keeping its exception for the caller.
    static void make(job& piece);
    // The caller's part: writes the piece at the head of the queue once it is finished, with
    // the finished pieces right after it.
    void write_head();
    std::shared_ptr<job> take_job(); // a job for the next piece, once there is room for it

    output_stream& out_;
    std::size_t most_waiting_;
    std::mutex mutex_;
    std::condition_variable queued_, finished_;
    // In file order, being formatted or done, and the written ones whose buffers the next pieces
    // take: the caller's alone. to_start_, the pieces no worker has taken, is under the lock.
    std::deque<std::shared_ptr<job>> pending_;
    std::deque<std::shared_ptr<job>> to_start_;
    std::vector<std::shared_ptr<job>> spare_;
    std::shared_ptr<job> next_; // taken by next_values(), not yet queued
    std::size_t running_ = 0;   // workers formatting a piece
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Writes `count` units of a text (rows, columns) on the worker threads, `per_piece` to a piece, in
// order: `write(text, place, n)` writes n units from `place`, and `next(place)` is the place of
// the unit after (where a running sum stands there); up to `waiting` pieces wait in memory.
// False, with nothing written, where pieces would not pay (one thread, fewer than two pieces):
// the caller writes the units itself.
template <class Place, class Next, class Write>
bool write_in_pieces(output_stream& out, std::int64_t count, std::int64_t per_piece, Place at,
                     const Next& next, const Write& write,
                     std::size_t waiting = piece_writers::LEAST_WAITING) {
    const std::size_t threads = writer_threads();
    if (threads <= 1 || per_piece <= 0 || count < 2 * per_piece) return false;
    piece_writers pieces(out, threads, waiting);
    for (std::int64_t first = 0; first < count; first += per_piece) {
        const std::int64_t n = std::min(per_piece, count - first);
        pieces.add(
            [&write, at, n](output_stream& text, std::span<const float>) { write(text, at, n); });
        for (std::int64_t k = 0; k < n; ++k) at = next(at);
    }
    pieces.finish();
    return true;
}

} // namespace peld
