// The Fourier map reader: fixture maps built with junk in every byte it must not read, parsed
// from memory; the lookup of the map file among its four names; a map read as a stream of
// sections against the same map read whole; and a map cut at every byte.
#include "input/map_reader.hpp"

#include "catch_fatal.hpp"
#include "driver/file_lookup.hpp"
#include "driver/program.hpp"
#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "input/experiment_file.hpp"
#include "map_builder.hpp"
#include "model/little_endian.hpp"
#include "mrcfile_check.hpp"
#include "resample_fixture.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>

namespace peld {
namespace {

using test::map_spec;

fourier_map read_bytes(const std::string& bytes) {
    std::stringbuf file(bytes, std::ios::in);
    return read_fourier_map(file);
}

fourier_map stream_bytes(const std::string& bytes) {
    return stream_fourier_map(std::make_unique<std::stringbuf>(bytes, std::ios::in));
}

fourier_map read_spec(const map_spec& source) {
    return read_bytes(test::build_map(source));
}

// The fault of reading the map whole; reading it as a stream of sections must stop at the same
// check with the same message.
fatal_error fault_of(const std::string& bytes) {
    const fatal_error whole = test::catch_fatal([&] { read_bytes(bytes); });
    const fatal_error streamed = test::catch_fatal([&] { stream_bytes(bytes); });
    EXPECT_EQ(streamed.stream, whole.stream);
    EXPECT_EQ(streamed.text, whole.text);
    return whole;
}

// The map's sections as a stream hands them out, each copied before the next is read.
std::vector<std::vector<float>> streamed_sections(const std::string& bytes) {
    const fourier_map map = stream_bytes(bytes);
    std::vector<std::vector<float>> sections;
    for_each_section(map, [&](std::span<const float> values) {
        sections.emplace_back(values.begin(), values.end());
    });
    return sections;
}

struct layout_case {
    std::int64_t record_size;
    std::array<std::int32_t, 3> nxyzt;
    std::int64_t records_per_section; // worked out by hand from 4 nrho + 8 bytes per section
};

// Sections start on record boundaries; an exact multiple of two or more records takes one more.
TEST(FourierMap, FindsRecordLengthAndSectionsForEveryLayout) {
    const layout_case cases[] = {
        {136, {2, 2, 3}, 1},                            // record 2 follows the map type directly
        {140, {6, 6, 2}, 2},                            // 152 bytes: two records of 140
        {140, {17, 4, 2}, 3},                           // 280 bytes, exactly two records: three
        {512, {3, 2, 4}, 1},    {1024, {127, 2, 2}, 1}, // 1024 bytes, exactly one record: one
        {1024, {16, 16, 2}, 2},                         // 1032 bytes
        {1024, {255, 2, 3}, 3},                         // 2048 bytes, exactly two records: three
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record size " << c.record_size << ", nxyzt "
                                        << c.nxyzt[0] << "x" << c.nxyzt[1] << "x" << c.nxyzt[2]);
        map_spec source = test::numbered_map(c.nxyzt, 3, c.record_size);
        source.records_per_section = c.records_per_section;
        source.nxyzi = {7, 8, 9};
        source.nxyzo = {-1, 2, -3};
        const fourier_map map = read_spec(source);
        EXPECT_EQ(map.layout.record_size, c.record_size);
        EXPECT_EQ(map.layout.records_per_section, c.records_per_section);
        EXPECT_EQ(map.header.nxyzi, (std::array<std::int32_t, 3>{7, 8, 9}));
        EXPECT_EQ(map.header.nxyzo, (std::array<std::int32_t, 3>{-1, 2, -3}));
        EXPECT_EQ(map.header.nxyzt, c.nxyzt);
        ASSERT_EQ(map.sections.size(), std::size_t(c.nxyzt[2]));
        for (std::size_t s = 0; s < map.sections.size(); ++s) {
            ASSERT_EQ(map.sections[s].values, source.sections[s]);
            EXPECT_EQ(map.sections[s].trailer[0], 0x11111111u * (s + 1));
            EXPECT_EQ(map.sections[s].trailer[1], 0x12345678u);
        }
    }
}

TEST(FourierMap, ReadsTheHeaderFieldsAndDecodesMsect) {
    map_spec source = test::numbered_map({2, 3, 1}, 2, 140);
    source.phase = "Quartz"; // padded with blanks to 66 by the builder
    source.title = "FCLC map";
    source.nxyzi = {24, 24, 30};
    source.nxyzo = {0, -2, 5};
    source.rmax = 12.5f;
    source.rmin = -0.25f;
    source.srho = 1.0f / 3.0f;
    const map_header h = read_spec(source).header;
    EXPECT_EQ(h.title, "FCLC map" + std::string(58, ' '));
    EXPECT_EQ(h.phase, "Quartz" + std::string(60, ' '));
    EXPECT_EQ(h.maptyp, "FCLC");
    EXPECT_EQ(h.msect, 2);
    // msect 2: sections along b, across along c, down along a.
    EXPECT_EQ(h.axes.of_direction, (std::array<std::size_t, 3>{2, 0, 1}));
    EXPECT_EQ(h.nrho, 6);
    EXPECT_EQ(h.rmax, 12.5f);
    EXPECT_EQ(h.rmin, -0.25f);
    EXPECT_EQ(h.srho, 1.0f / 3.0f);
}

TEST(FourierMap, TriesFourNamesChangingTheCaseOfTheLastComponentOnly) {
    EXPECT_EQ(fourier_map_file_names("Data/Run1", map_type::fclc),
              (std::array<std::string, 4>{"Data/run1.fclc", "Data/RUN1.FCLC", "Data/run1.fcl",
                                          "Data/RUN1.FCL"}));
    test::temp_folder folder;
    const std::string bytes = test::build_map(test::numbered_map({2, 2, 1}));
    test::write_file(folder.file("RUN1.FCL"), bytes);
    std::filebuf file;
    open_fourier_map(file, folder.file("Run1"), map_type::fclc);
    EXPECT_EQ(read_fourier_map(file).sections.size(), 1u);

    test::temp_folder as_typed;
    test::write_file(as_typed.file("Run1.fclc"), bytes);
    std::filebuf missing;
    EXPECT_EQ(test::catch_fatal([&] {
                  open_fourier_map(missing, as_typed.file("Run1"), map_type::fclc);
              }).text,
              "Could not find Fourier map file: " + as_typed.file("RUN1.FCL") + ".\n");
}

// What a name's extension says of the map type: the whole type or its three letters, any case,
// after the last dot of the last component only.
TEST(FourierMap, MapTypeOfAnExtension) {
    const std::pair<std::string, std::optional<map_type>> cases[] = {
        {"run1.delf", map_type::delf},
        {"RUN1.FOBS", map_type::fobs},
        {"run1.Fcl", map_type::fclc},
        {"maps.d/run1.nfd", map_type::nfdf},
        {"a.b/run.1.ptsn", map_type::ptsn},
        {"run1.DPTS", map_type::dpts},
        {"run1", std::nullopt},
        {"run1.exp", std::nullopt},
        {"run1.fc", std::nullopt},
        {"run1.fclcx", std::nullopt},
        {"maps.delf/run1", std::nullopt},
        {"run1.delf.exp", std::nullopt},
        {"run1.", std::nullopt},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(map_type_of_extension(name), type) << name;
    EXPECT_EQ(map_type_of_extension("C:\\maps\\run1.DEL", WINDOWS_PATH_SEPARATORS), map_type::delf);
    EXPECT_EQ(map_type_of_any_case("dElF"), map_type::delf);
    EXPECT_EQ(map_type_of_any_case("del"), std::nullopt);
    EXPECT_EQ(map_type_of_any_case("fclc "), std::nullopt);
}

TEST(FourierMap, AcceptsAnotherOfTheSixTypesThanTheNameSays) {
    map_spec source = test::numbered_map({2, 2, 1});
    source.maptyp = "DELF";
    EXPECT_EQ(read_spec(source).header.maptyp, "DELF");
}

TEST(FourierMap, MissingTrailerOfTheLastSectionIsNotAnError) {
    map_spec source = test::numbered_map({2, 2, 2}, 3, 136);
    std::string bytes = test::build_map(source);
    bytes.resize(136 * 3 + 16 + 3); // last section: its 16 value bytes and part of one trailer word
    const fourier_map map = read_bytes(bytes);
    ASSERT_EQ(map.sections.size(), 2u);
    EXPECT_EQ(map.sections[1].values, source.sections[1]);
}

std::string with_word(std::string bytes, std::size_t at, std::int32_t word) {
    unsigned char four[4];
    encode_i32_le(word, four);
    bytes.replace(at, 4, reinterpret_cast<const char*>(four), 4);
    return bytes;
}

// Record 2 of these fixtures starts at 1024: nxyzi at +0, nxyzo +12, nxyzt +24, msect +36, nrho
// +40.
TEST(FourierMap, RefusesEveryFaultWithItsExactLines) {
    const std::string good = test::build_map(test::numbered_map({2, 2, 2}));
    const std::string unknown_tail = "\nThis may be a new type or this file is \n"
                                     "is not a GSAS Fourier map file.\n\n";
    const std::string msect_tail = "\nShould be 1, 2 or 3.\nAre you sure that the map file was\n"
                                   "created on this machine? See README.\n\n";
    const std::string truncated = "Error reading Fourier map file; file is truncated.\n";
    const std::string counts_tail = "\nShould be at least 1 x 1.\n";
    std::string lower = good;
    lower.replace(132, 4, "fclc");
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty file", "", "Unknown map type: " + unknown_tail},
        {"file ends inside the map type", good.substr(0, 134),
         "Unknown map type: FC" + unknown_tail},
        {"map type in lower case", lower, "Unknown map type: fclc" + unknown_tail},
        {"record 1 only", good.substr(0, 1024), "Error reading Fourier map file; no data found.\n"},
        {"zero bytes after the texts", good.substr(0, 136) + std::string(5000, '\0'),
         "Error reading Fourier map file; no data found.\n"},
        {"file ends inside record 2", good.substr(0, 1024 + 40), truncated},
        {"msect 0", with_word(good, 1024 + 36, 0), "Bad msect value: 0" + msect_tail},
        {"no axis in either byte order", with_word(good, 1024 + 36, 1 << 8),
         "Bad msect value: 256" + msect_tail},
        {"negative section count", with_word(good, 1024 + 32, -1),
         "Error allocating memory for Fourier data.\n"},
        {"negative nrho", with_word(good, 1024 + 40, -2),
         "Error allocating memory for Fourier sections.\n"},
        {"nrho below a section", with_word(good, 1024 + 40, 3),
         "Bad nrho value: 3\nShould be at least 2 x 2.\n"},
        {"file ends inside the last section", good.substr(0, 1024 * 3 + 15), truncated},
        {"huge section count", with_word(good, 1024 + 32, 0x7fffffff), truncated},
        {"huge nrho", with_word(good, 1024 + 40, 0x7fffffff), truncated},
        {"no point across", with_word(good, 1024 + 24, 0), "Bad nxyzt value: 0 x 2" + counts_tail},
        {"no point across, endless rows",
         with_word(with_word(good, 1024 + 24, 0), 1024 + 28, 0x7fffffff),
         "Bad nxyzt value: 0 x 2147483647" + counts_tail},
        {"no row down", with_word(good, 1024 + 28, -3), "Bad nxyzt value: 2 x -3" + counts_tail},
        {"two negative counts with a positive product",
         with_word(with_word(good, 1024 + 24, -2), 1024 + 28, -2),
         "Bad nxyzt value: -2 x -2" + counts_tail},
        {"huge product of counts",
         with_word(with_word(good, 1024 + 24, 0x10000), 1024 + 28, 0x10000),
         "Bad nrho value: 4\nShould be at least 65536 x 65536.\n"},
    };
    for (const auto& c : cases) {
        const fatal_error fault = fault_of(c.bytes);
        EXPECT_EQ(fault.stream, message_stream::standard_error) << c.what;
        EXPECT_EQ(fault.text, c.message) << c.what;
    }
}

// A map from a big-endian workstation: every word of record 2, every value and every trailer
// the other way round, which its msect shows.
TEST(FourierMap, ReadsAMapOfTheOtherByteOrder) {
    for (const std::int32_t msect : {1, 2, 3}) {
        map_spec source = test::numbered_map({3, 2, 2}, msect, 140);
        source.nxyzi = {7, 8, 9};
        source.nxyzo = {-1, 2, -3};
        source.rmin = -0.25f;
        map_spec big = source;
        big.big_endian = true;
        const fourier_map map = read_spec(big);
        EXPECT_TRUE(map.layout.big_endian) << msect;
        EXPECT_EQ(map.header.msect, msect);
        EXPECT_EQ(map.header.nxyzi, source.nxyzi);
        EXPECT_EQ(map.header.nxyzo, source.nxyzo);
        EXPECT_EQ(map.header.nxyzt, source.nxyzt);
        EXPECT_EQ(map.header.nrho, 6);
        EXPECT_EQ(map.header.rmin, -0.25f);
        ASSERT_EQ(map.sections.size(), 2u);
        for (std::size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(map.sections[s].values, source.sections[s]);
            EXPECT_EQ(map.sections[s].trailer[1], 0x12345678u);
        }
        EXPECT_FALSE(read_spec(source).layout.big_endian);
    }
}

// The values of all sections lie in one block, nrho apart even when nrho is more than a
// section's points; a copy of the map owns values of its own, and the block outlives the map.
TEST(FourierMap, HoldsEverySectionInOneBlock) {
    map_spec source = test::numbered_map({3, 2, 4}, 2, 140);
    source.nrho = 7;
    for (auto& values : source.sections) values.push_back(-1.0f);
    fourier_map map = read_spec(source);
    const float* first = contiguous_values(map, 7);
    ASSERT_NE(first, nullptr);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(map.sections[k].values.data(), first + 7 * k);
        EXPECT_EQ(map.sections[k].values, source.sections[k]);
    }
    EXPECT_EQ(contiguous_values(map, 8), nullptr);

    const fourier_map copy = map;
    EXPECT_EQ(contiguous_values(copy, 7), nullptr);
    EXPECT_EQ(values_block(copy), nullptr);
    EXPECT_EQ(copy.sections[3].values, source.sections[3]);

    const std::shared_ptr<const value_block> block = values_block(map);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->values.get(), first);
    map = {};
    EXPECT_EQ(block->values[7 * 3 + 5], 305.0f);
    EXPECT_EQ(contiguous_values(map, 7), nullptr);

    // Values added after the reading are zeros, as in any vector.
    fourier_map grown = read_spec(source);
    grown.sections[2].values.resize(40, 1.0f);
    grown.sections[3].values.resize(30);
    EXPECT_EQ(grown.sections[2].values[39], 1.0f);
    for (std::size_t p = 7; p < 30; ++p) EXPECT_EQ(grown.sections[3].values[p], 0.0f) << p;
    EXPECT_EQ(grown.sections[3].values[6], source.sections[3][6]);
}

// A file that claims the size of the whole map but holds only its first bytes: a handle on a
// map that has shrunk since the size was checked.
class shrunk_file final : public std::stringbuf {
  public:
    shrunk_file(const std::string& bytes, std::size_t kept, std::streamoff claimed)
        : std::stringbuf(bytes.substr(0, kept), std::ios::in), claimed_(claimed) {}

  protected:
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
        if (dir == std::ios::end) return claimed_ + off;
        return std::stringbuf::seekoff(off, dir, which);
    }

  private:
    std::streamoff claimed_;
};

// A map of several megabytes is read in runs of sections on up to `threads` threads, each with
// a handle of its own: every value and trailer is the file's, in either byte order, however the
// sections fall into runs, and with handles refused or of another size the caller reads alone.
// A handle that comes short ends the run as a short file does.
TEST(FourierMap, ReadsALargeMapOnSeveralThreadsAsOnOne) {
    for (const bool big_endian : {false, true}) {
        // 4.3 MB of values in 37 sections of a record and a bit each, so that runs of sections
        // split unevenly and each section is read with its trailer but the last of a run.
        map_spec source = test::numbered_map({181, 163, 37}, 3, 4096);
        source.big_endian = big_endian;
        const std::string bytes = test::build_map(source);
        // Not a structured binding: clang 14 lets no lambda capture one.
        const map_header_and_layout records = [&] {
            std::stringbuf file(bytes, std::ios::in);
            return read_map_header(file);
        }();
        const map_header& header = records.header;
        const map_layout& layout = records.layout;
        auto check = [&](const std::vector<map_section>& sections, const std::string& what) {
            ASSERT_EQ(sections.size(), 37u) << what;
            for (std::size_t s = 0; s < 37; ++s) {
                ASSERT_TRUE(sections[s].values == source.sections[s]) << what << " section " << s;
                EXPECT_EQ(sections[s].trailer[0], 0x11111111u * static_cast<std::uint32_t>(s + 1))
                    << what << ' ' << s;
                EXPECT_EQ(sections[s].trailer[1], 0x12345678u) << what << ' ' << s;
            }
            // Still the one block.
            EXPECT_EQ(sections[36].values.data(), sections[0].values.data() + 36 * 181 * 163);
        };
        for (const std::size_t threads : {1u, 2u, 3u, 8u, 40u}) {
            std::stringbuf file(bytes, std::ios::in);
            std::size_t opened = 0;
            const section_readers readers{threads, [&]() -> std::unique_ptr<std::streambuf> {
                                              ++opened;
                                              return std::make_unique<std::stringbuf>(bytes,
                                                                                      std::ios::in);
                                          }};
            check(read_map_sections(file, header, layout, readers),
                  std::to_string(threads) + " threads");
            EXPECT_EQ(opened, std::min<std::size_t>(threads, 37) - 1) << threads;
        }
        const std::vector<std::pair<std::string, std::function<std::unique_ptr<std::streambuf>()>>>
            refused = {
                {"no handle", [] { return nullptr; }},
                {"another size",
                 [&] { return std::make_unique<std::stringbuf>(bytes + "x", std::ios::in); }},
            };
        for (const auto& [what, open] : refused) {
            std::stringbuf file(bytes, std::ios::in);
            check(read_map_sections(file, header, layout, {8, open}), what);
        }
        const fatal_error fault = test::catch_fatal([&] {
            std::stringbuf file(bytes, std::ios::in);
            read_map_sections(file, header, layout,
                              {4, [&] {
                                   return std::make_unique<shrunk_file>(
                                       bytes, bytes.size() / 2,
                                       static_cast<std::streamoff>(bytes.size()));
                               }});
        });
        EXPECT_EQ(fault.text, "Error reading Fourier map file; file is truncated.\n");
    }
}

// A streamed map that shrinks once it has been checked ends the ASCII dump, whose rows the
// worker threads read, and the resampled grids, whose planes' sections they read, with the
// message of a short file, whatever the thread count.
TEST(FourierMap, AStreamedMapThatShrinksEndsTheTextOutputsOnEveryThreadCount) {
    map_spec source = test::numbered_map({120, 100, 12}, 3, 1024);
    source.nxyzi = {120, 100, 12};
    const std::string bytes = test::build_map(source);
    const crystal_model crystal = test::model_with_cell(12, 10, 6, 90, 90, 90);
    const char* before = std::getenv("PELD_THREADS");
    const std::optional<std::string> kept =
        before ? std::optional<std::string>(before) : std::nullopt;
    for (const output_format format :
         {output_format::ascii, output_format::march, output_format::xd})
        for (const char* threads : {"1", "2", "3", "8"}) {
            setenv("PELD_THREADS", threads, 1);
            const fatal_error fault = test::catch_fatal([&] {
                const fourier_map map = stream_fourier_map(std::make_unique<shrunk_file>(
                    bytes, bytes.size() * 2 / 3, static_cast<std::streamoff>(bytes.size())));
                test::written(format, map, crystal);
            });
            EXPECT_EQ(fault.text, "Error reading Fourier map file; file is truncated.\n")
                << format_info(format).menu_word << ", " << threads << " threads";
        }
    if (kept)
        setenv("PELD_THREADS", kept->c_str(), 1);
    else
        unsetenv("PELD_THREADS");
}

// A stream of the sections gives every value that reading the map whole gives, nrho of them a
// section, in either byte order, with the one buffer reused; and held_map holds them again.
TEST(FourierMap, StreamsTheSectionsOneAtATime) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        map_spec source = test::numbered_map({3, 2, 5}, 1, 140);
        source.nrho = 7; // beyond the section's 6 points: its last value is read too
        for (auto& values : source.sections) values.push_back(-1.0f);
        source.big_endian = big_endian;
        const std::string bytes = test::build_map(source);
        EXPECT_EQ(streamed_sections(bytes), source.sections);

        const fourier_map map = stream_bytes(bytes);
        EXPECT_EQ(map.stream->section(4).data(), map.stream->section(0).data());
        const fourier_map held = held_map(map);
        EXPECT_EQ(held.stream, nullptr);
        ASSERT_EQ(held.sections.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(held.sections[k].values, source.sections[k]);
    }
    EXPECT_TRUE(streamed_sections(test::build_map(test::numbered_map({2, 2, 0}))).empty());
}

TEST(FourierMap, EmptySectionCountGivesNoSections) {
    map_spec source = test::numbered_map({2, 2, 0});
    EXPECT_TRUE(read_spec(source).sections.empty());
    source.nxyzt = {0, -1, 0}; // without sections the counts across and down are not checked
    source.nrho = 0;
    EXPECT_TRUE(read_spec(source).sections.empty());
}

// --- A map read as a stream of sections, one held at a time, gives every writer the bytes that the
// same map read whole gives: the section-by-section writers read it as they write, the others
// are handed it whole.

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

// A stream that counts how its sections are asked for: whole (as a writer handed the map whole
// reads them) or into memory of the caller's (as the resampling writers' window does).
class watched_stream final : public section_stream {
  public:
    explicit watched_stream(std::shared_ptr<section_stream> inner) : inner_(std::move(inner)) {}
    std::span<const float> section(std::size_t k) override {
        ++whole;
        return inner_->section(k);
    }
    std::span<const float> piece(std::size_t k, std::size_t first, std::size_t count) override {
        return inner_->piece(k, first, count);
    }
    void read_values(std::size_t k, std::size_t first, std::span<float> to) override {
        ++into_memory;
        inner_->read_values(k, first, to);
    }
    std::atomic<int> whole = 0, into_memory = 0;

  private:
    std::shared_ptr<section_stream> inner_;
};

// The Marching Cubes and XD grids of a streamed map whose sections follow c take the sections
// plane by plane, on every thread count, and give the bytes of the map read whole: in cells of
// every kind, with planes and corners of the box outside the map, a map beyond one cell, a map
// of two sections and one of the other byte order. Sections that follow a or b make the map
// be read whole first.
TEST(StreamedMap, ResampledGridsTakeTheSectionsOfEachPlaneAsTheyGo) {
    auto wavy = [](std::array<std::int32_t, 3> nxyzt, std::array<std::int32_t, 3> nxyzi,
                   std::array<std::int32_t, 3> origin, std::int32_t msect) {
        map_spec source;
        source.nxyzt = nxyzt;
        source.nxyzi = nxyzi;
        source.nxyzo = origin;
        source.msect = msect;
        source.sections = test::section_values(nxyzt, [](int i, int j, int k) {
            return static_cast<float>(3.0 * std::sin(0.31 * i) * std::cos(0.17 * j) +
                                      std::sin(0.23 * k + 0.1 * i) + 0.5 * k);
        });
        return source;
    };
    map_spec other_order = wavy({44, 42, 40}, {40, 40, 40}, {0, 0, 0}, 3);
    other_order.big_endian = true;
    const struct {
        const char* what;
        map_spec source;
        crystal_model crystal;
    } fixtures[] = {
        {"orthogonal, beyond one cell", wavy({44, 42, 40}, {40, 40, 40}, {0, 0, 0}, 3),
         test::model_with_cell(10, 11, 12, 90, 90, 90)},
        {"monoclinic", wavy({36, 34, 30}, {32, 32, 28}, {-3, -2, -4}, 3),
         test::model_with_cell(9, 10, 11, 90, 103, 90)},
        {"triclinic, part of the cell", wavy({30, 28, 33}, {36, 36, 40}, {2, 1, 5}, 3),
         test::model_with_cell(7.1f, 8.3f, 9.7f, 78, 84, 69)},
        {"hexagonal, one whole cell", wavy({25, 25, 21}, {24, 24, 20}, {0, 0, 0}, 3),
         test::model_with_cell(8, 8, 6, 90, 90, 120)},
        {"two sections", wavy({200, 190, 2}, {200, 190, 40}, {0, 0, 7}, 3),
         test::model_with_cell(10, 11, 12, 90, 90, 90)},
        {"the other byte order", other_order, test::model_with_cell(10, 11, 12, 90, 90, 90)},
        {"sections along a", wavy({30, 28, 33}, {36, 36, 40}, {2, 1, 5}, 1),
         test::model_with_cell(7.1f, 8.3f, 9.7f, 78, 84, 69)},
    };
    const char* before = std::getenv("PELD_THREADS");
    const std::optional<std::string> kept =
        before ? std::optional<std::string>(before) : std::nullopt;
    for (const auto& fixture : fixtures) {
        const std::string bytes = test::build_map(fixture.source);
        const bool by_plane = fixture.source.msect == 3;
        for (const output_format format : {output_format::march, output_format::xd}) {
            const std::string expected = test::written(format, whole_map(bytes), fixture.crystal);
            ASSERT_GT(expected.size(), 100000u) << fixture.what;
            for (const char* threads : {"1", "2", "3", "8"}) {
                SCOPED_TRACE(testing::Message()
                             << fixture.what << ", " << format_info(format).menu_word << ", "
                             << threads << " threads");
                setenv("PELD_THREADS", threads, 1);
                fourier_map map = streamed_map(bytes);
                auto watched = std::make_shared<watched_stream>(map.stream);
                map.stream = watched;
                EXPECT_TRUE(test::written(format, map, fixture.crystal) == expected);
                EXPECT_EQ(watched->whole, by_plane ? 0 : fixture.source.nxyzt[2]);
                EXPECT_EQ(watched->into_memory > 0, by_plane);
            }
        }
    }
    if (kept)
        setenv("PELD_THREADS", kept->c_str(), 1);
    else
        unsetenv("PELD_THREADS");
}

// --- A map cut at every byte: the message that each length gives, read whole, streamed and
// through the built program, and no output from a broken map.

// 136-byte records, two sections of 2 x 2: record 2 at 136, sections at 272 and 408, the last
// section's values end at 424 and its trailer at 432.
std::string small_map_bytes() {
    return test::build_map(test::numbered_map({2, 2, 2}, 3, 136));
}

std::string expected_message(std::size_t length, const std::string& bytes) {
    if (length < 136) {
        const std::string maptyp = length > 132 ? bytes.substr(132, length - 132) : "";
        return "Unknown map type: " + maptyp +
               "\nThis may be a new type or this file is \nis not a GSAS Fourier map file.\n\n";
    }
    if (length < 140) return "Error reading Fourier map file; no data found.\n";
    if (length < 424) return "Error reading Fourier map file; file is truncated.\n";
    return ""; // whole but for the last trailer: converted
}

TEST(BadInput, MapTruncatedAtEveryByte) {
    const std::string bytes = small_map_bytes();
    ASSERT_EQ(bytes.size(), 544u);
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "map cut at " << length << " bytes");
        std::stringbuf file(bytes.substr(0, length), std::ios::in);
        const std::string message = expected_message(length, bytes);
        // Streamed, the sections are checked before any is read: the same message at the same
        // length.
        const auto stream = [&] {
            stream_fourier_map(
                std::make_unique<std::stringbuf>(bytes.substr(0, length), std::ios::in));
        };
        if (message.empty()) {
            EXPECT_EQ(read_fourier_map(file).sections.size(), 2u);
            stream();
        } else {
            for (const fatal_error& fault :
                 {test::catch_fatal([&] { read_fourier_map(file); }), test::catch_fatal(stream)}) {
                EXPECT_EQ(fault.stream, message_stream::standard_error);
                EXPECT_EQ(fault.text, message);
            }
        }
    }
}

// The same through the built program at the lengths where the message changes: no output from
// a broken map. A whole map is converted, with the word that it has no experiment file.
TEST(BadInput, TruncatedMapEndToEnd) {
    const std::string bytes = small_map_bytes();
    for (const std::size_t length : {0u, 135u, 136u, 139u, 140u, 423u, 424u, 544u}) {
        SCOPED_TRACE(testing::Message() << "map cut at " << length << " bytes");
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), bytes.substr(0, length));
        const test::run_result run = test::run_binary(folder.path(), {"-wingx", "run1"});
        const std::string message = expected_message(length, bytes);
        EXPECT_EQ(run.err, message.empty()
                               ? "Can't find RUN1.EXP; the cell is zero and there are no atoms.\n"
                               : message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, message.empty() ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(folder.path() / "run1.map"), message.empty());
    }
}

} // namespace
} // namespace peld
