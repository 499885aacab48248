#pragma once
// The Fourier map file of GSAS: fixed-length records of a length the file does not store, all
// numbers 4 bytes little-endian. Record 1 holds the phase name, the title and the map type;
// record 2 the grid; every section then starts on a record boundary of its own.
#include "file_names.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace peld {

// The map types of GSAS, as the file's record 1 and the user name them.
inline constexpr std::array<std::string_view, 6> MAP_TYPES = {"DELF", "FOBS", "FCLC",
                                                              "NFDF", "PTSN", "DPTS"};

// Indexed by grid direction: 0 across a section, 1 down a section, 2 the sections.
struct map_header {
    std::string title;                   // the 66 bytes of the file up to the first NUL, untrimmed
    std::string phase;                   // as `title`
    std::string maptyp;                  // one of DELF, FOBS, FCLC, NFDF, PTSN, DPTS
    std::array<std::int32_t, 3> nxyzi{}; // grid divisions of the cell edge each direction follows
    std::array<std::int32_t, 3> nxyzo{}; // grid index of the map's first point
    std::array<std::int32_t, 3> nxyzt{}; // points across, points down, number of sections
    std::int32_t msect = 0;              // which cell axis each direction follows: 1, 2 or 3
    std::int32_t nrho = 0;               // values in each section
    float rmax = 0, rmin = 0, srho = 0;
};

// One section: the value at column i and row j is values[i + j * nxyzt[0]].
struct map_section {
    std::vector<float> values;
    std::array<std::uint32_t, 2> trailer{};
};

struct fourier_map {
    map_header header;
    std::vector<map_section> sections; // nxyzt[2] of them, in file order
};

// Finds `expnam`.`map_type` under its four names, checks it and reads all of it. With `verbose`
// the header is reported on `report`. Every fault of the file ends the run.
fourier_map read_fourier_map(const std::string& expnam, const std::string& map_type, bool verbose,
                             std::ostream& report);

// The four names tried, in order: lower case, upper case, and both with the type cut to three
// letters. Only the last path component changes case.
std::array<std::string, 4> fourier_map_file_names(const std::string& expnam,
                                                  const std::string& map_type,
                                                  std::string_view separators = PATH_SEPARATORS);

// Records per section for a section of `nrho` values and its two-word trailer. An exact multiple
// of two or more records takes one record more, as GSAS lays the sections out.
std::int64_t records_per_section(std::int32_t nrho, std::int64_t record_size);

} // namespace peld
