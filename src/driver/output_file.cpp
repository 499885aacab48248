#include "driver/output_file.hpp"

#include "fatal.hpp"

namespace peld {

output_file::output_file(std::string name, file_mode mode) : name_(std::move(name)) {
    file_ = std::fopen(name_.c_str(), mode == file_mode::binary ? "wb" : "w");
    if (file_ == nullptr) fail_on_stderr(message_with_name(OPEN_FAILED_MESSAGE, name_));
    // The output layer buffers; the C stream passes its blocks straight on (text mode still
    // applies the platform's line ends).
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

output_file::~output_file() {
    if (file_ != nullptr) std::fclose(file_);
}

bool output_file::write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, file_) == size;
}

void output_file::close() {
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed)
        fail_on_stderr(message_with_name(WRITE_FAILED_MESSAGE, name_));
}

} // namespace peld
