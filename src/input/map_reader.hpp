#pragma once
// The Fourier map file of GSAS: fixed-length records of a length the file does not store, all
// numbers 4 bytes little-endian. Record 1 holds the phase name, the title and the map type;
// record 2 the grid; every section then starts on a record boundary of its own.
//
// The reader parses a byte stream that can seek; finding the file is its caller's business.
// Every fault of the file ends the run with its message.
#include "model/fourier_map.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>

namespace peld {

struct map_header_and_layout {
    map_header header;
    map_layout layout;
};

// Records 1 and 2: the texts, the record length, the grid and the section direction.
map_header_and_layout read_map_header(std::streambuf& file);

// Further handles on a map's file, for reading its sections on several threads at once: up to
// `threads` threads (the caller one of them), each with a handle that `open` gives (null where
// it cannot).
struct section_readers {
    std::size_t threads = 1;
    std::function<std::unique_ptr<std::streambuf>()> open;
};

// The sections that the header announces, after the checks of their counts against each other
// and against the size of the file, so that no header makes the reader allocate more than the
// file holds.
std::vector<map_section> read_map_sections(std::streambuf& file, const map_header& header,
                                           const map_layout& layout,
                                           const section_readers& readers = {});

// The same checks as read_map_sections, then a stream that reads the sections one at a time from
// `file`, which it keeps open, into one buffer of a section.
std::shared_ptr<section_stream> stream_map_sections(std::unique_ptr<std::streambuf> file,
                                                    const map_header& header,
                                                    const map_layout& layout);

// Both steps.
fourier_map read_fourier_map(std::streambuf& file);

// Both steps, with the sections as a stream over `file`.
fourier_map stream_fourier_map(std::unique_ptr<std::streambuf> file);

// Records per section for a section of `nrho` values and its two-word trailer. An exact multiple
// of two or more records takes one record more, as GSAS lays the sections out.
std::int64_t records_per_section(std::int32_t nrho, std::int64_t record_size);

} // namespace peld
