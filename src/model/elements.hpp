#pragma once
// Elements of the periodic table, as the element field of an atom record names them.
#include <optional>
#include <string_view>

namespace peld {

// The atomic number of an element symbol as GSAS writes it: "SI", "O", "Y", or an ion form such
// as "O-2" or "FE+3", whose element is the leading letters (in any case, after any blanks).
// Nothing for a field without letters, or letters that name no element. Deuterium, "D", is 1.
std::optional<int> atomic_number(std::string_view symbol);

} // namespace peld
