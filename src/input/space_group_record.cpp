/*
 * Matches the fixed key columns of experiment records, to get a phase's number from one record and
 * its symbol from a forward scan of the stream.
 */
#include "input/space_group_record.hpp"

#include <string_view>

namespace peld {

namespace {

constexpr std::size_t SYMBOL_COLUMN = 15; // counted from 1, as GSAS counts columns

bool is_phase_digit(char c) {
    return c >= '1' && c <= '9';
}

} // namespace

std::optional<int> exp_phase_number(const exp_record& pnam_record) {
    const std::string_view key(pnam_record.data(), 4);
    if (key.substr(0, 3) != "CRS" || !is_phase_digit(key[3])) return std::nullopt;
    return key[3] - '0';
}

std::optional<std::string> read_space_group_symbol(std::streambuf& file, int phase_number) {
    if (phase_number < 1 || phase_number > 9) return std::nullopt;
    std::string key = "CRS0  SG SYM";
    // The key has room for one digit, hence the range check above: phase 2 seeks "CRS2  SG SYM".
    key[3] = static_cast<char>('0' + phase_number);
    exp_record record{};
    while (!read_exp_record(record, file)) {
        if (std::string_view(record.data(), key.size()) != key) continue;
        // Column 15 is offset 14; an all-blank field yields an empty string, not nullopt.
        std::string_view symbol(record.data() + SYMBOL_COLUMN - 1,
                                EXP_RECORD_BYTES - (SYMBOL_COLUMN - 1));
        while (!symbol.empty() && symbol.back() == ' ') symbol.remove_suffix(1);
        return std::string(symbol);
    }
    return std::nullopt;
}

} // namespace peld
