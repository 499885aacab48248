// The Fourier map reader on arbitrary file bytes. A map it accepts must be what the writers rely
// on: nxyzt[2] sections of nrho values each, and rows of nxyzt[0] values that fit in nrho. Read
// as a stream of sections, whole and in pieces, the same bytes give the same fault or values.
#include "input/map_reader.hpp"
#include "model/fatal.hpp"
#include "private_folder.hpp" // require_same

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace peld;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "peld fuzz: the map reader accepted a map with %s\n", what);
    std::abort();
}

void check_accepted(const fourier_map& map) {
    const map_header& h = map.header;
    require(h.msect >= 1 && h.msect <= 3, "an msect outside 1 to 3");
    require(axes_of_msect(h.msect)->of_direction == h.axes.of_direction,
            "axes that are not those of its msect");
    require(h.nxyzt[2] >= 0 && map.sections.size() == static_cast<std::size_t>(h.nxyzt[2]),
            "another number of sections than nxyzt[2]");
    for (const map_section& section : map.sections)
        require(section.values.size() == static_cast<std::size_t>(h.nrho),
                "a section of another size than nrho");
    if (h.nxyzt[0] > 0 && h.nxyzt[1] > 0 && !map.sections.empty())
        require(std::int64_t{h.nxyzt[0]} * h.nxyzt[1] <= h.nrho,
                "fewer values per section than nxyzt[0] x nxyzt[1]");
}

// Everything the reader told: its report and either its fault or the map read.
std::string read_once(std::string_view bytes) {
    std::stringbuf file(std::string(bytes), std::ios::in);
    std::ostringstream told;
    try {
        const fourier_map map = read_fourier_map(file);
        check_accepted(map);
        told << "\naccepted " << map.sections.size() << " sections\n";
        for (const map_section& section : map.sections)
            told.write(reinterpret_cast<const char*>(section.values.data()),
                       static_cast<std::streamsize>(section.values.size() * sizeof(float)));
    } catch (const fatal_error& fault) {
        told << "\nfatal on " << static_cast<int>(fault.stream) << ": " << fault.text;
    }
    return told.str();
}

// The same through a stream of the sections: each whole, then each in pieces.
std::string read_streamed(std::string_view bytes) {
    std::ostringstream told;
    try {
        const fourier_map map =
            stream_fourier_map(std::make_unique<std::stringbuf>(std::string(bytes), std::ios::in));
        const auto nrho = static_cast<std::size_t>(std::max(map.header.nrho, 0));
        std::string whole, pieces;
        for_each_section(map, [&](std::span<const float> values) {
            require(values.size() == nrho, "a streamed section of another size than nrho");
            whole.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
        });
        for_each_piece(map, nrho, [&](std::size_t, std::size_t, std::span<const float> values) {
            pieces.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
        });
        require(whole == pieces, "pieces that differ from the whole sections");
        told << "\naccepted " << std::max(map.header.nxyzt[2], 0) << " sections\n" << whole;
    } catch (const fatal_error& fault) {
        told << "\nfatal on " << static_cast<int>(fault.stream) << ": " << fault.text;
    }
    return told.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string once = read_once(bytes);
    fuzz::require_same(once, read_once(bytes), "what the map reader read");
    fuzz::require_same(once, read_streamed(bytes), "what the map reader read as a stream");
    return 0;
}
