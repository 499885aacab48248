#pragma once
// The GSAS experiment file `expnam`.exp: text in 80-byte records, each followed by LF, CR LF or
// nothing. Only the phases' names, cells and atoms are read. The reader parses a byte stream;
// finding the file and choosing the phase are its caller's business.
#include "model/crystal_model.hpp"

#include <array>
#include <cstddef>
#include <streambuf>
#include <vector>

namespace peld {

inline constexpr std::size_t EXP_RECORD_BYTES = 80;

// One record and the NUL written directly after the bytes read.
using exp_record = std::array<char, EXP_RECORD_BYTES + 1>;

// Reads the next record. A line end is recognised only right after the 80th byte: LF is
// consumed; CR is consumed together with the byte after it, whatever that is; any other byte is
// left to begin the next record. Returns true when the read met the end of the file, that is,
// fewer than 80 bytes were left (a read error counts as the end). A record of exactly 80 bytes
// at the very end is complete; only the next read meets the end.
bool read_exp_record(exp_record& record, std::streambuf& file);

// The phases of the file, in order, each read through its last atom (a phase of no atoms through
// its ANGLES record, the next record being looked at for the next phase): at most MAXPHASES, and
// the records after the last of them are not read. A phase that the end of the file cuts short
// is not counted and ends the reading. A phase of more than MAXATOMS atoms ends the run.
std::vector<exp_phase> read_exp_phases(std::streambuf& file);

} // namespace peld
