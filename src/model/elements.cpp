#include "model/elements.hpp"

#include <gemmi/elem.hpp>

namespace peld {

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::optional<int> atomic_number(std::string_view symbol) {
    std::size_t start = 0;
    while (start < symbol.size() && symbol[start] == ' ') ++start;
    std::size_t end = start;
    while (end < symbol.size() && is_letter(symbol[end])) ++end;
    // Element symbols have one or two letters; gemmi's table reads them in either case.
    if (end == start || end - start > 2) return std::nullopt;
    const char letters[3] = {symbol[start], end - start == 2 ? symbol[start + 1] : '\0', '\0'};
    const gemmi::Element element(letters);
    if (element == gemmi::El::X) return std::nullopt; // gemmi's "unknown"
    return element.atomic_number();
}

} // namespace peld
