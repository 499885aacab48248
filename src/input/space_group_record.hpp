#pragma once
// The space-group symbol of a phase in a GSAS experiment file: the record whose key, in columns
// 1-12, is "CRSn  SG SYM" (n the phase number, one digit, as in the phase's "CRSn    PNAM"
// record), holds the symbol in columns 15-80.
#include "input/experiment_file.hpp"

#include <optional>
#include <streambuf>
#include <string>

namespace peld {

// The phase number of a phase's PNAM record: the digit in column 4 after "CRS"; std::nullopt
// when columns 1-4 are not "CRS" and a digit from 1 to 9.
std::optional<int> exp_phase_number(const exp_record& pnam_record);

// The symbol of phase `phase_number` (1 to 9): columns 15-80 of the first record of the file
// with its key, trailing blanks removed. std::nullopt when no record has the key (the phase is
// then P 1). The records are read from the current position to the end, as read_exp_record
// reads them; a last record cut short is not looked at.
std::optional<std::string> read_space_group_symbol(std::streambuf& file, int phase_number);

} // namespace peld
