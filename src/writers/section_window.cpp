#include "writers/section_window.hpp"

#include "model/fatal.hpp"

#include <algorithm>
#include <new>
#include <span>

namespace peld {

section_window::section_window(section_stream& stream, std::size_t sections, std::size_t nrho,
                               std::size_t threads)
    : stream_(stream), nrho_(nrho), made_before_reuse_(2 * threads + 4),
      of_section_(sections, nullptr), table_(sections, nullptr) {}

void section_window::take(std::int64_t k) {
    const auto index = static_cast<std::size_t>(k);
    std::unique_lock lock(mutex_);
    for (;;) {
        buffer* held = of_section_[index];
        if (!held) break;
        if (!held->reading) {
            ++held->users;
            return;
        }
        read_.wait(lock);
    }

    // A buffer for it: a new one while there are few, otherwise the one idle the longest (the
    // planes go up through the sections, so that is the lowest one).
    buffer* chosen = nullptr;
    if (buffers_.size() >= made_before_reuse_)
        for (const auto& b : buffers_)
            if (b->users == 0 && !b->reading && (!chosen || b->last_use < chosen->last_use))
                chosen = b.get();
    if (!chosen) {
        try {
            auto fresh = std::make_unique<buffer>();
            fresh->values = std::make_unique_for_overwrite<float[]>(nrho_);
            buffers_.push_back(std::move(fresh));
        } catch (const std::bad_alloc&) {
            fail_on_stderr("Error allocating memory for Fourier sections.\n");
        }
        chosen = buffers_.back().get();
    }
    if (chosen->section >= 0) {
        of_section_[static_cast<std::size_t>(chosen->section)] = nullptr;
        table_[static_cast<std::size_t>(chosen->section)] = nullptr;
    }
    chosen->section = k;
    chosen->users = 1;
    chosen->reading = true;
    of_section_[index] = chosen;
    lock.unlock();

    try {
        const std::lock_guard file(file_);
        stream_.read_values(index, 0, std::span<float>(chosen->values.get(), nrho_));
    } catch (...) {
        // Whoever waits for the section reads it again, and meets the same fault.
        lock.lock();
        of_section_[index] = nullptr;
        chosen->section = -1;
        chosen->users = 0;
        chosen->reading = false;
        read_.notify_all();
        throw;
    }
    lock.lock();
    chosen->reading = false;
    table_[index] = chosen->values.get();
    read_.notify_all();
}

void section_window::release(std::int64_t k) {
    const std::lock_guard lock(mutex_);
    buffer* held = of_section_[static_cast<std::size_t>(k)];
    --held->users;
    held->last_use = ++uses_;
}

section_window::hold::hold(section_window& window) : window_(window) {
    held_.reserve(2);
}

section_window::hold::~hold() {
    for (const std::int64_t k : held_) window_.release(k);
}

void section_window::hold::keep_plane(std::int64_t lower) {
    const auto count = static_cast<std::int64_t>(window_.table_.size());
    const std::int64_t first = lower >= 0 && lower < count ? lower : 0;
    const std::int64_t end = lower >= 0 && lower < count ? std::min(lower + 2, count) : 0;
    // The sections of the plane before that this one does not reach are let go first, so that
    // a thread never holds more than two; one that both reach stays held.
    std::erase_if(held_, [&](std::int64_t k) {
        if (k >= first && k < end) return false;
        window_.release(k);
        return true;
    });
    for (std::int64_t k = first; k < end; ++k)
        if (std::find(held_.begin(), held_.end(), k) == held_.end()) {
            window_.take(k);
            held_.push_back(k);
        }
}

} // namespace peld
