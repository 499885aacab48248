#pragma once
// Runs a writer in-process into memory: the bytes it writes, with no file and no console.
#include "model/crystal_model.hpp"
#include "model/formats.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"
#include "writers/write_output.hpp"

#include <string>

namespace peld::test {

inline std::string written(output_format format, const fourier_map& map,
                           const crystal_model& crystal, const writer_options& options = {}) {
    string_sink sink;
    output_stream out(sink, "test output");
    write_output(out, format, map, crystal, options);
    out.finish();
    return sink.bytes;
}

// A sink that refuses every write, as a full disk does.
class failing_sink final : public byte_sink {
  public:
    bool write(const char*, std::size_t) override {
        ++writes;
        return false;
    }
    int writes = 0;
};

} // namespace peld::test
