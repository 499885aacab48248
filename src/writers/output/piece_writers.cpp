#include "writers/output/piece_writers.hpp"

#include <cstdlib>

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
    const std::size_t cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores < MAX_WRITER_THREADS ? cores : MAX_WRITER_THREADS;
}

piece_writers::piece_writers(output_stream& out, std::size_t threads)
    : out_(out), most_waiting_((threads == 0 ? 1 : threads) + 2) {
    const std::size_t count = threads == 0 ? 1 : threads;
    workers_.reserve(count);
    for (std::size_t t = 0; t < count; ++t) workers_.emplace_back([this] { work(); });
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

void piece_writers::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !to_start_.empty(); });
        if (to_start_.empty()) return; // stopping
        const std::shared_ptr<job> next = std::move(to_start_.front());
        to_start_.pop_front();
        lock.unlock();
        try {
            next->work(*next->text, next->values);
        } catch (...) {
            next->failure = std::current_exception();
        }
        next->work = nullptr; // what the piece holds goes with it
        lock.lock();
        next->done = true;
        if (!writing_) write_finished(lock);
    }
}

void piece_writers::write_finished(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    while (!failure_ && !pending_.empty() && pending_.front()->done) {
        std::shared_ptr<job> oldest = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        std::exception_ptr failed = oldest->failure;
        if (!failed) {
            try {
                // A piece of more than the stream's buffer has passed its start on to `bytes`.
                if (!oldest->bytes.bytes.empty())
                    out_.write_through(oldest->bytes.bytes.data(), oldest->bytes.bytes.size());
                const std::string_view rest = oldest->text->buffered();
                out_.write_through(rest.data(), rest.size());
            } catch (...) {
                failed = std::current_exception();
            }
        }
        oldest->bytes.bytes.clear();
        oldest->text->drop_buffered();
        lock.lock();
        if (failed && !failure_) {
            failure_ = failed;
            stopping_ = true;
            to_start_.clear();
            queued_.notify_all();
        }
        spare_.push_back(std::move(oldest));
        written_.notify_all();
    }
    writing_ = false;
    written_.notify_all(); // finish() waits for the last write to end, not only to begin
}

void piece_writers::wait_for(std::unique_lock<std::mutex>& lock, std::size_t most_pending) {
    written_.wait(lock, [&] { return failure_ || pending_.size() <= most_pending; });
    if (failure_) std::rethrow_exception(failure_);
}

std::shared_ptr<piece_writers::job> piece_writers::take_job() {
    std::unique_lock lock(mutex_);
    wait_for(lock, most_waiting_ - 1);
    std::shared_ptr<job> taken;
    if (!spare_.empty()) {
        taken = std::move(spare_.back());
        spare_.pop_back();
        return taken;
    }
    lock.unlock();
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
    std::unique_lock lock(mutex_);
    pending_.push_back(next);
    to_start_.push_back(std::move(next));
    lock.unlock();
    queued_.notify_one();
}

void piece_writers::finish() {
    // A piece leaves the queue as its writing begins: the stream is the caller's again only
    // once no thread is writing.
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return failure_ || (pending_.empty() && !writing_); });
    if (failure_) std::rethrow_exception(failure_);
}

} // namespace peld
