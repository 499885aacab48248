#include "writers/output/piece_writers.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#ifdef __linux__
#include <sched.h>
#endif

namespace peld {

std::size_t threads_of_setting(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    std::size_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + static_cast<std::size_t>(*c - '0');
        if (value > MAX_WRITER_THREADS) value = MAX_WRITER_THREADS; // and no overflow
    }
    return value;
}

std::size_t writer_threads() {
    if (const std::size_t set = threads_of_setting(std::getenv("PELD_THREADS")); set != 0)
        return set;
    std::size_t cores = std::thread::hardware_concurrency();
#ifdef __linux__
    // The cores this process may run on: a run pinned to a few (taskset, a container's CPU set)
    // gains nothing from more threads than those, which the count of the machine's ignores.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) cores = static_cast<std::size_t>(count);
    }
#endif
    return cores == 0 ? 1 : cores < MAX_WRITER_THREADS ? cores : MAX_WRITER_THREADS;
}

piece_writers::piece_writers(output_stream& out, std::size_t threads, std::size_t waiting)
    : out_(out), most_waiting_(std::max((threads == 0 ? 1 : threads) + 2, waiting)) {
    const std::size_t count = threads == 0 ? 1 : threads;
    workers_.reserve(count);
    // Where the system starts fewer threads than asked, those started make the pieces; without
    // any, each piece is made as it is added.
    for (std::size_t t = 0; t < count; ++t) try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
}

piece_writers::~piece_writers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        to_start_.clear();
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void piece_writers::make(job& piece) {
    try {
        piece.work(*piece.text, piece.values);
    } catch (...) {
        piece.failure = std::current_exception();
    }
    piece.work = nullptr; // what the piece holds goes with it
}

void piece_writers::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !to_start_.empty(); });
        if (to_start_.empty()) return; // stopping
        const std::shared_ptr<job> next = std::move(to_start_.front());
        to_start_.pop_front();
        ++running_;
        lock.unlock();
        make(*next);
        lock.lock();
        --running_;
        next->done = true;
        finished_.notify_one(); // only the caller waits on it
    }
}

void piece_writers::write_head() {
    const std::shared_ptr<job>& oldest = pending_.front();
    // The head, and the pieces right after it that are finished too (up to MOST_GATHERED), go
    // to the output in one call.
    std::size_t gathered = 1;
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return oldest->done; });
        while (gathered < MOST_GATHERED && gathered < pending_.size() && pending_[gathered]->done &&
               !pending_[gathered]->failure)
            ++gathered;
    }
    // A failed piece or write ends the run here; the destructor stops the workers.
    if (oldest->failure) std::rethrow_exception(oldest->failure);
    std::array<std::string_view, 2 * MOST_GATHERED> parts;
    std::size_t count = 0;
    for (std::size_t i = 0; i < gathered; ++i) {
        const job& piece = *pending_[i];
        // A piece of more than the stream's buffer has passed its start on to `bytes`.
        if (!piece.bytes.bytes.empty()) parts[count++] = piece.bytes.bytes;
        parts[count++] = piece.text->buffered();
    }
    out_.write_through(std::span<const std::string_view>(parts.data(), count));
    for (std::size_t i = 0; i < gathered; ++i) {
        pending_.front()->bytes.bytes.clear();
        pending_.front()->text->drop_buffered();
        spare_.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
}

std::shared_ptr<piece_writers::job> piece_writers::take_job() {
    while (pending_.size() >= most_waiting_) write_head();
    std::shared_ptr<job> taken;
    if (!spare_.empty()) {
        taken = std::move(spare_.back());
        spare_.pop_back();
        return taken;
    }
    taken = std::make_shared<job>();
    taken->text = std::make_unique<output_stream>(taken->bytes, out_.name());
    return taken;
}

std::span<float> piece_writers::next_values(std::size_t count) {
    if (!next_) next_ = take_job();
    next_->values.resize(count);
    return next_->values;
}

void piece_writers::add(piece work, std::span<const float> values) {
    const bool filled = next_ != nullptr;
    std::shared_ptr<job> next = filled ? std::move(next_) : take_job();
    next_ = nullptr;
    if (!filled) next->values.assign(values.begin(), values.end());
    next->work = std::move(work);
    next->done = false;
    next->failure = nullptr;
    pending_.push_back(next);
    bool wake = false;
    if (workers_.empty()) {
        make(*next);
        next->done = true;
    } else {
        {
            const std::lock_guard lock(mutex_);
            to_start_.push_back(std::move(next));
            // A worker that finishes a piece takes the next one before it waits: one more is
            // woken only when no worker runs or more than a few pieces wait for one. Waking a
            // worker costs the caller some microseconds, as much as writing a tenth of a piece;
            // measured at 192^3, waking at more than 4 waiting was 10 % faster for the ASCII
            // dump than at more than 1, and as fast for the others.
            wake = running_ == 0 || to_start_.size() > 4;
        }
        if (wake) queued_.notify_one();
    }
}

void piece_writers::finish() {
    while (!pending_.empty()) write_head();
}

} // namespace peld
