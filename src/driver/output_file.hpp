#pragma once
// The output file of a run, opened by the driver and handed to the writer as a sink.
#include "model/formats.hpp"
#include "writers/output_stream.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace peld {

inline constexpr std::string_view OPEN_FAILED_MESSAGE = "Can't open %s for output.\n";

class output_file final : public byte_sink {
  public:
    // Creates or empties the file, in text mode ("w") or binary mode ("wb"); a file that cannot be
    // opened ends the run.
    output_file(std::string name, file_mode mode);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& name() const { return name_; }
    bool write(const char* data, std::size_t size) override;

    // Flushes and closes; a close that fails ends the run with "Error writing %s.".
    void close();

  private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

} // namespace peld
