#pragma once
// The output file of a run, opened by the driver and handed to the writer as a sink.
//
// A regular file is written whole or not at all: the bytes go to a temporary file beside it,
// which replaces the output only once it is complete. A failed run removes the temporary file,
// creates no output and leaves an existing output as it was. An output that is not
// a regular file (a device, a pipe, a symbolic link) is emptied and written in place.
#include "model/formats.hpp"
#include "writers/output/output_stream.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace peld {

inline constexpr std::string_view OPEN_FAILED_MESSAGE = "Can't open %s for output.\n";

// The temporary file beside `output`: `.NAME.<number>.tmp` where that fits in `limit` bytes, the
// longest name of one file in the folder; otherwise NAME is cut, at a whole UTF-8 character, so
// that it does.
std::string temporary_output_name(const std::string& output, unsigned long long number,
                                  std::size_t limit);

class output_file final : public byte_sink {
  public:
    // Opens the output in text mode or binary mode, as "w" and "wb" would but without emptying
    // it; an output that cannot be opened ends the run.
    output_file(std::string name, file_mode mode);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& name() const { return name_; }
    bool write(const char* data, std::size_t size) override;
    bool write_parts(std::span<const std::string_view> parts) override;
    // A binary temporary file can be written over; an output written in place (a pipe, a
    // device) cannot, nor a text file, whose line ends Windows changes.
    bool can_rewrite() const override { return !temporary_.empty() && mode_ == file_mode::binary; }
    bool rewrite(std::uint64_t offset, const char* data, std::size_t size) override;

    // Flushes and closes, and puts a complete regular file in the output's place; any failure
    // ends the run with "Error writing %s.".
    void close();

  private:
    [[noreturn]] void fail_writing();
    void discard();
    void reserve_ahead(std::size_t size);

    // Where the file's blocks are taken ahead of the writes (a temporary file on Linux): the
    // bytes written, and the blocks taken up to, from the start.
    bool reserving_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t reserved_ = 0;

    std::string name_;
    file_mode mode_;
    std::string temporary_;  // empty: written in place
    bool created_ = false;   // the output did not exist before this run opened it
    bool committed_ = false; // the output holds what the run wrote
    std::FILE* file_ = nullptr;
};

} // namespace peld
