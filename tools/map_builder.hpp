#pragma once
// Builds GSAS Fourier map files from header fields and section values, with a chosen record size
// and records per section: the one writer of map files for the fixtures, the benchmark's maps and
// the bundled example. In a fixture every byte that a reader must not look at (the rest of
// record 2, the space after each section's trailer) holds junk, so a wrong offset shows at once,
// and the trailers are numbered.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace peld::test {

struct map_spec {
    std::string phase = "test phase";
    std::string title = "test title";
    std::string maptyp = "FCLC";
    std::array<std::int32_t, 3> nxyzi{2, 2, 2};
    std::array<std::int32_t, 3> nxyzo{0, 0, 0};
    std::array<std::int32_t, 3> nxyzt{2, 2, 2};
    std::int32_t msect = 3;
    std::int32_t nrho = -1; // -1: nxyzt[0] * nxyzt[1]
    float rmax = 1.0f, rmin = -1.0f, srho = 0.5f;
    std::vector<std::vector<float>> sections; // values of each section, in file order
    std::int64_t record_size = 1024;
    std::int64_t records_per_section = 0; // 0: as GSAS lays them out
    unsigned char junk = 0xA5; // 0: a clean file, zero fill and zero trailers, as GSAS writes it
    bool big_endian = false;   // every number's bytes the other way round, as older workstations
};

// The bytes of the map file.
std::string build_map(const map_spec& source);

// A map_spec whose section s holds the values 100 s + i for i = 0, 1, ... across then down.
map_spec numbered_map(std::array<std::int32_t, 3> nxyzt, std::int32_t msect = 3,
                      std::int64_t record_size = 1024);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A text output of the program under test. A Windows build writes its text files in text mode,
// with CR LF line ends; when PELD_TEXT_CRLF is set those are mapped back to LF, so the same
// expectations hold on both platforms.
std::string read_text_output(const std::string& path);
std::string text_from_platform(std::string text);

} // namespace peld::test
