#pragma once
// A GSAS Fourier map as read: the header of its first two records, the record layout the reader
// inferred, and the sections of values. Indexed by grid direction: 0 across a section, 1 down a
// section, 2 the sections.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peld {

// The cell axis (0 a or x, 1 b or y, 2 c or z) that each grid direction follows. `msect` names
// the cell axis of the sections; across and down follow the next two in cyclic order.
struct map_axes {
    std::array<std::size_t, 3> of_direction{0, 1, 2};
};

// The axes of a valid msect (1, 2 or 3); nothing for any other value.
constexpr std::optional<map_axes> axes_of_msect(std::int32_t msect) {
    switch (msect) {
    case 1:
        return map_axes{{1, 2, 0}};
    case 2:
        return map_axes{{2, 0, 1}};
    case 3:
        return map_axes{{0, 1, 2}};
    default:
        return std::nullopt;
    }
}

struct map_header {
    std::string title;                   // the 66 bytes of the file up to the first NUL, untrimmed
    std::string phase;                   // as `title`
    std::string maptyp;                  // one of DELF, FOBS, FCLC, NFDF, PTSN, DPTS
    std::array<std::int32_t, 3> nxyzi{}; // grid divisions of the cell edge each direction follows
    std::array<std::int32_t, 3> nxyzo{}; // grid index of the map's first point
    std::array<std::int32_t, 3> nxyzt{}; // points across, points down, number of sections
    std::int32_t msect = 3;              // which cell axis the sections follow: 1, 2 or 3
    map_axes axes;                       // msect decoded, once, by the reader
    std::int32_t nrho = 0;               // values in each section
    float rmax = 0, rmin = 0, srho = 0;
};

// The records as the reader found them: their length, which the file does not store, how many
// each section takes, and the byte order of the numbers (a map written on a big-endian
// workstation has its words the other way round).
struct map_layout {
    std::int64_t record_size = 0;
    std::int64_t records_per_section = 0;
    bool big_endian = false;
};

// One section: the value at column i and row j is values[i + j * nxyzt[0]].
struct map_section {
    std::vector<float> values;
    std::array<std::uint32_t, 2> trailer{};
};

struct fourier_map {
    map_header header;
    map_layout layout;
    std::vector<map_section> sections; // nxyzt[2] of them, in file order
};

} // namespace peld
