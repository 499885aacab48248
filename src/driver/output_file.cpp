#include "driver/output_file.hpp"

#include "fatal.hpp"

#include <climits>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace peld {

namespace fs = std::filesystem;

namespace {

// Creates `name` for writing, failing when it exists, so that no other run's file is taken over.
std::FILE* create_exclusively(const std::string& name, file_mode mode) {
#ifdef _WIN32
    const int flags =
        _O_WRONLY | _O_CREAT | _O_EXCL | (mode == file_mode::binary ? _O_BINARY : _O_TEXT);
    const int fd = _open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, mode == file_mode::binary ? "wb" : "w");
    if (file == nullptr) _close(fd);
    return file;
#else
    return std::fopen(name.c_str(), mode == file_mode::binary ? "wbx" : "wx");
#endif
}

// A name in the output's folder that no other run uses: the output's name, a dot and a random
// number, hidden on systems that hide dot files.
std::string temporary_name(const fs::path& output, unsigned long long number) {
    // Appended piece by piece: g++ 12 warns wrongly on "literal" + std::string&&.
    std::string file = ".";
    file += output.filename().string();
    file += '.';
    file += std::to_string(number);
    file += ".tmp";
    fs::path name = output;
    name.replace_filename(file);
    return name.string();
}

} // namespace

output_file::output_file(std::string name, file_mode mode) : name_(std::move(name)), mode_(mode) {
    std::error_code error;
    const fs::file_status before = fs::symlink_status(name_, error);
    created_ = !fs::exists(before);

    // Appending opens where writing opens, and creates a missing output, but empties nothing.
    std::FILE* probe = std::fopen(name_.c_str(), mode == file_mode::binary ? "ab" : "a");
    if (probe == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    std::fclose(probe);
    // The empty output that the probe created goes again at once: the complete file is renamed
    // to a free name, which ext4 does at once, where renaming it over a file first writes it
    // out to the disk (1 ms and more for a 28 MB map).
    if (created_) fs::remove(name_, error);

    if (!created_ && !fs::is_regular_file(before)) {
        file_ = std::fopen(name_.c_str(), mode == file_mode::binary ? "wb" : "w");
        if (file_ == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    } else {
        std::random_device seed;
        std::mt19937_64 random((static_cast<unsigned long long>(seed()) << 32) ^ seed());
        for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
            temporary_ = temporary_name(name_, random());
            file_ = create_exclusively(temporary_, mode);
        }
        if (file_ == nullptr) {
            temporary_.clear();
            fail_writing();
        }
        // The permissions that writing the output in place would have kept; a new output has
        // those of a new file already, the umask applied.
        if (!created_) {
            const fs::perms perms = fs::status(name_, error).permissions();
            if (!error) fs::permissions(temporary_, perms, error);
        }
    }
    // The output layer buffers; the C stream passes its blocks straight on (text mode still
    // applies the platform's line ends).
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

output_file::~output_file() {
    if (!committed_) discard();
}

void output_file::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    if (!temporary_.empty()) fs::remove(temporary_, ignored);
}

void output_file::fail_writing() {
    discard();
    committed_ = true; // nothing more to undo
    fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

bool output_file::write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file_) == size;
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
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed) fail_writing();
    if (!temporary_.empty()) {
        std::error_code error;
        fs::rename(temporary_, name_, error);
        if (error) fail_writing();
    }
    committed_ = true;
}

} // namespace peld
