#pragma once
// Numbers as text for readers of the report and the peak table: fixed decimals without a minus
// sign on a value that rounds to zero, and the shortest text of a value as it was given.
#include <string>

namespace peld {

// The decimals of a map's values wherever a reader sees them (heights, levels, the mean and sigma):
// the peak table's, so that the report's numbers read alike.
inline constexpr int VALUE_DECIMALS = 5;

// "%.*f" of `value` appended to `out`, in the C locale; a value that rounds to zero is written
// without its sign ("0.00000", not "-0.00000"), so that a coordinate a hair below zero reads as
// 0. Infinity and NaN are written as std::to_chars writes them.
void append_fixed_unsigned_zero(std::string& out, double value, int precision);

// The same right-aligned in `width` characters: "%*.*f" with the zero's sign dropped.
std::string fixed_unsigned_zero(double value, int width, int precision);

// The shortest text that reads back as the value: a step or a threshold as the user gave it.
std::string shortest_text(double value);

} // namespace peld
