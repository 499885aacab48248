// A map read as a stream of sections, one held at a time, gives every writer the bytes that the
// same map read whole gives: the section-by-section writers read it as they write, the others
// are handed it whole.
#include "gaussian_map.hpp"
#include "input/map_reader.hpp"
#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "resample_fixture.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace peld {
namespace {

fourier_map streamed_map(const std::string& bytes) {
    return stream_fourier_map(std::make_unique<std::stringbuf>(bytes, std::ios::in));
}

fourier_map whole_map(const std::string& bytes) {
    std::stringbuf file(bytes, std::ios::in);
    return read_fourier_map(file);
}

// The bytes in memory, as string_sink keeps them, from a sink that cannot write over what it
// has written, as a pipe cannot: the CCP4 writer then reads the sections once more instead.
class pipe_sink final : public byte_sink {
  public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

std::string written_to_pipe(output_format format, const fourier_map& map,
                            const crystal_model& crystal, const writer_options& options) {
    pipe_sink sink;
    output_stream out(sink, "test output");
    write_output(out, format, map, crystal, options);
    out.finish();
    return sink.bytes;
}

TEST(StreamedMap, EveryFormatWritesWhatTheWholeMapGives) {
    test::map_spec sparse = test::tiny_delf();
    test::map_spec padded = test::orthogonal_spec();
    padded.msect = 1;
    padded.nrho = 13; // a value beyond each section's 12 points, never written
    for (auto& values : padded.sections) values.push_back(-99.0f);
    // Sections of more values than a piece of the stream (16384): pieces end inside rows.
    test::map_spec large = test::numbered_map({151, 130, 2}, 2, 1024);
    large.nxyzi = {160, 140, 4};
    for (auto& values : large.sections)
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i % 977) * 0.03125f - 11.0f;
    const struct {
        const char* what;
        test::map_spec source;
        crystal_model crystal;
    } fixtures[] = {
        {"difference map", sparse, test::tiny_model()},
        {"nrho beyond the section, msect 1", padded, test::orthogonal_model()},
        {"sections of several pieces", large, test::orthogonal_model()},
    };
    test::maps_to_validate ccp4_maps;
    for (const auto& fixture : fixtures) {
        const std::string bytes = test::build_map(fixture.source);
        for (const format_row& format : FORMATS) {
            for (const bool cell : {false, true}) {
                if (cell && !format.takes.contains(option_id::cell)) continue;
                SCOPED_TRACE(testing::Message()
                             << fixture.what << ", " << format.menu_word << (cell ? " -cell" : ""));
                writer_options options;
                options.cell = cell;
                const std::string expected =
                    test::written(format.id, whole_map(bytes), fixture.crystal, options);
                ASSERT_FALSE(expected.empty());
                if (format.id == output_format::ccp4) ccp4_maps.add(expected);
                EXPECT_EQ(test::written(format.id, streamed_map(bytes), fixture.crystal, options),
                          expected);
                EXPECT_EQ(written_to_pipe(format.id, streamed_map(bytes), fixture.crystal, options),
                          expected);
            }
        }
    }
    ccp4_maps.expect_valid();
}

} // namespace
} // namespace peld
