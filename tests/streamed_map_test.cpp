// A map read as a stream of sections, one held at a time, gives every writer the bytes that the
// same map read whole gives: the section-by-section writers read it as they write, the others
// are handed it whole.
#include "gaussian_map.hpp"
#include "input/fourier_map.hpp"
#include "map_builder.hpp"
#include "resample_fixture.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace peld {
namespace {

fourier_map streamed_map(const std::string& bytes) {
    auto file = std::make_unique<std::stringbuf>(bytes, std::ios::in);
    const auto [header, layout] = read_map_header(*file);
    fourier_map map{header, layout, {}};
    map.stream = stream_map_sections(std::move(file), header, layout);
    return map;
}

fourier_map whole_map(const std::string& bytes) {
    std::stringbuf file(bytes, std::ios::in);
    return read_fourier_map(file);
}

TEST(StreamedMap, EveryFormatWritesWhatTheWholeMapGives) {
    test::map_spec sparse = test::tiny_delf();
    test::map_spec padded = test::orthogonal_spec();
    padded.msect = 1;
    padded.nrho = 13; // a value beyond each section's 12 points, never written
    for (auto& values : padded.sections) values.push_back(-99.0f);
    const struct {
        const char* what;
        test::map_spec source;
        crystal_model crystal;
    } fixtures[] = {
        {"difference map", sparse, test::tiny_model()},
        {"nrho beyond the section, msect 1", padded, test::orthogonal_model()},
    };
    for (const auto& fixture : fixtures) {
        const std::string bytes = test::build_map(fixture.source);
        for (const format_row& format : FORMATS) {
            for (const bool cell : {false, true}) {
                if (cell && !format.whole_cell) continue;
                SCOPED_TRACE(testing::Message()
                             << fixture.what << ", " << format.menu_word << (cell ? " -cell" : ""));
                writer_options options;
                options.cell = cell;
                const std::string expected =
                    test::written(format.id, whole_map(bytes), fixture.crystal, options);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(test::written(format.id, streamed_map(bytes), fixture.crystal, options),
                          expected);
            }
        }
    }
}

} // namespace
} // namespace peld
