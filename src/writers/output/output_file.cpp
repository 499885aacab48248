#include "writers/output/output_file.hpp"

#include "model/fatal.hpp"
#include "model/windows_api.hpp"
#include "text/file_names.hpp"
#include "writers/output/interruption.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace peld {

namespace fs = std::filesystem;

namespace {

// Creates `name` for writing, failing when it exists, so that no other run's file is taken over.
std::FILE* create_exclusively(const std::string& name, file_mode mode) {
#ifdef _WIN32
    // Shared for deleting, so that the console's Ctrl-C handler can remove it while it is open.
    const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                   mode == file_mode::binary ? 0 : _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode == file_mode::binary ? "wb" : "w");
    if (file == nullptr) _close(fd);
    return file;
#else
    return std::fopen(name.c_str(), mode == file_mode::binary ? "wbx" : "wx");
#endif
}

// The longest name of one file in the output's folder, in bytes. Windows counts UTF-16 units, at
// most one per byte of the name.
std::size_t name_limit(const std::string& output) {
    constexpr std::size_t usual = 255;
#ifdef _WIN32
    (void)output;
    return usual;
#else
    fs::path folder = fs::path(output).parent_path();
    if (folder.empty()) folder = ".";
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : usual;
#endif
}

// The first `size` bytes of `text` or fewer, so that no UTF-8 character is cut in two.
std::string_view whole_characters(std::string_view text, std::size_t size) {
    if (size >= text.size()) return text;
    for (int back = 0;
         back < 3 && size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80; ++back)
        --size;
    return text.substr(0, size);
}

} // namespace

// A name in the output's folder that no other run uses: the output's name, a dot and a random
// number, hidden on systems that hide dot files. Where that is longer than the folder takes,
// the output's name is cut to fit, so a temporary file can be made wherever the output can.
std::string temporary_output_name(const std::string& output, unsigned long long number,
                                  std::size_t limit) {
    const std::size_t start = last_component_start(output);
    const std::string_view output_file = std::string_view(output).substr(start);
    const std::string digits = std::to_string(number);
    // Appended piece by piece: g++ 12 warns wrongly on "literal" + std::string&&.
    std::string file = ".";
    const std::size_t fixed = 1 + 1 + digits.size() + 4; // the dots, the number and ".tmp"
    if (fixed <= limit) {
        file += whole_characters(output_file, limit - fixed);
        file += '.';
        file += digits;
    } else { // a folder of very short names: the number's first digits only
        file += std::string_view(digits).substr(0, limit > 5 ? limit - 5 : 1);
    }
    file += ".tmp";
    return output.substr(0, start) + file;
}

output_file::output_file(std::string name, file_mode mode) : name_(std::move(name)), mode_(mode) {
    std::error_code error;
    const fs::file_status before = fs::symlink_status(file_system_path(name_), error);
    created_ = !fs::exists(before);
    // An interrupt waits until the temporary file exists and is known to the handler, so that
    // neither it nor the probe's empty output is left behind. Opening a pipe or a device may
    // wait for the other end, and stays open to Ctrl-C.
    std::optional<interrupts_held> held;
    if (created_ || fs::is_regular_file(before)) held.emplace();

    // Appending opens where writing opens, and creates a missing output, but empties nothing.
    std::FILE* probe = std::fopen(name_.c_str(), mode == file_mode::binary ? "ab" : "a");
    if (probe == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    std::fclose(probe);
    // The empty output that the probe created goes again at once: the complete file is renamed
    // to a free name, which ext4 does at once, where renaming it over a file first writes it
    // out to the disk (1 ms and more for a 28 MB map).
    if (created_) fs::remove(file_system_path(name_), error);

    if (!created_ && !fs::is_regular_file(before)) {
        file_ = std::fopen(name_.c_str(), mode == file_mode::binary ? "wb" : "w");
        if (file_ == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    } else {
        std::random_device seed;
        std::mt19937_64 random((static_cast<unsigned long long>(seed()) << 32) ^ seed());
        std::size_t limit = name_limit(name_);
        for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
            temporary_ = temporary_output_name(name_, random(), limit);
            file_ = create_exclusively(temporary_, mode);
            // A name within the limit that the folder still refuses, where the file system counts
            // otherwise (a Windows name in the code page, stored as UTF-8 on a disk that Wine
            // uses): a shorter one is tried.
            if (file_ == nullptr && !fs::exists(file_system_path(temporary_), error) && limit > 32)
                limit -= limit / 8;
        }
        if (file_ == nullptr) {
            temporary_.clear();
            fail_writing();
        }
        remove_on_interrupt(temporary_);
        // The permissions that writing the output in place would have kept; a new output has
        // those of a new file already, the umask applied.
        if (!created_) {
            const fs::perms perms = fs::status(file_system_path(name_), error).permissions();
            if (!error) fs::permissions(file_system_path(temporary_), perms, error);
        }
    }
    // The output layer buffers; the C stream passes its blocks straight on (text mode still
    // applies the platform's line ends).
    std::setvbuf(file_, nullptr, _IONBF, 0);
#ifdef __linux__
    reserving_ = !temporary_.empty();
#endif
}

output_file::~output_file() {
    if (!committed_) discard();
}

void output_file::discard() {
    const interrupts_held held;
    keep_on_interrupt();
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove(file_system_path(temporary_), ignored);
}

void output_file::fail_writing() {
    discard();
    committed_ = true; // nothing more to undo
    fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

// A large output's blocks are taken ahead of its writes, in steps that grow with the file:
// ext4 then writes into blocks that are the file's already instead of reserving them page by
// page, which takes a quarter to a third off the time of writing it. The blocks past the end
// go again when the file is closed. Where the file system takes none (or is full), the writes
// go on as they would have.
void output_file::reserve_ahead(std::size_t size) {
#ifdef __linux__
    constexpr std::uint64_t FIRST = std::uint64_t{1} << 20; // smaller outputs take none
    constexpr std::uint64_t LEAST_STEP = std::uint64_t{4} << 20,
                            MOST_STEP = std::uint64_t{64} << 20;
    const std::uint64_t end = written_ + size;
    if (!reserving_ || end <= reserved_ || end < FIRST) return;
    const std::uint64_t step = std::clamp(reserved_, LEAST_STEP, MOST_STEP);
    const std::uint64_t to = std::max(end, reserved_ + step);
    if (::fallocate(fileno(file_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                    static_cast<off_t>(to - reserved_)) == 0)
        reserved_ = to;
    else
        reserving_ = false;
#else
    (void)size;
#endif
}

bool output_file::write(const char* data, std::size_t size) {
    reserve_ahead(size);
    const bool written = std::fwrite(data, 1, size, file_) == size;
    written_ += size;
    return written;
}

bool output_file::write_parts(std::span<const std::string_view> parts) {
#ifdef _WIN32
    // One at a time, through the C stream, which makes the line ends of a text file.
    return byte_sink::write_parts(parts);
#else
    // POSIX writes text as it writes bytes: the parts go to the file in one call (or a few,
    // where the system takes less than the whole). The stream is unbuffered, so nothing of its
    // own stands before them.
    constexpr std::size_t MOST_PARTS = 16;
    if (parts.size() > MOST_PARTS) return byte_sink::write_parts(parts);
    iovec vectors[MOST_PARTS];
    std::size_t count = 0, total = 0;
    for (const std::string_view part : parts) {
        if (part.empty()) continue;
        vectors[count++] = {const_cast<char*>(part.data()), part.size()};
        total += part.size();
    }
    reserve_ahead(total);
    written_ += total;
    const int fd = fileno(file_);
    iovec* next = vectors;
    while (count > 0) {
        const ssize_t wrote = ::writev(fd, next, static_cast<int>(count));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Past what went, to the first part not written whole.
        auto left = static_cast<std::size_t>(wrote);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    return true;
#endif
}

bool output_file::rewrite(std::uint64_t offset, const char* data, std::size_t size) {
    // std::fseek takes a long, 32 bits on Windows: a header near the start is all that is
    // written over.
    if (!can_rewrite() || offset > static_cast<std::uint64_t>(LONG_MAX)) return false;
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(data, 1, size, file_) == size && std::fseek(file_, 0, SEEK_END) == 0;
}

void output_file::close() {
    std::FILE* file = file_;
    file_ = nullptr;
    bool flushed = std::fflush(file) == 0;
#ifdef __linux__
    // The blocks taken past the end go again.
    if (reserved_ > written_)
        flushed = flushed && ::ftruncate(fileno(file), static_cast<off_t>(written_)) == 0;
#endif
    if (std::fclose(file) != 0 || !flushed) fail_writing();
    if (!temporary_.empty()) {
        // Renamed and forgotten by the handler in one step: an interrupt then finds the
        // output complete.
        const interrupts_held held;
        std::error_code error;
        fs::rename(file_system_path(temporary_), file_system_path(name_), error);
        if (error) fail_writing();
        keep_on_interrupt();
    }
    committed_ = true;
}

} // namespace peld
