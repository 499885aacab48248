#pragma once
// UTF-8 as the text outputs meet it: a name given by the file system, or a text of the map's
// header or of the experiment file, which the outputs copy. A text that is UTF-8 keeps its bytes;
// one that is not (Latin-1 text of an older file, a field cut inside a letter) is no UTF-8 at
// all, and the outputs treat its bytes beyond ASCII one by one, as they always have.
#include <cstddef>
#include <optional>
#include <string_view>

namespace peld {

struct utf8_sequence {
    char32_t code_point = 0;
    std::size_t length = 0; // bytes, 1 to 4
};

// The sequence at the start of `text`; none when the bytes there are no well-formed UTF-8 (a
// continuation byte first, a sequence cut short, an overlong form, a surrogate, or beyond
// U+10FFFF).
constexpr std::optional<utf8_sequence> utf8_sequence_at(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return utf8_sequence{lead, 1};
    // The lead byte says the length and the least code point that needs it.
    std::size_t length = 0;
    char32_t code_point = 0, lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) return std::nullopt;
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < lowest || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return std::nullopt;
    return utf8_sequence{code_point, length};
}

// The whole text is well-formed UTF-8 (ASCII is).
constexpr bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto sequence = utf8_sequence_at(text);
        if (!sequence) return false;
        text.remove_prefix(sequence->length);
    }
    return true;
}

// A C1 control character or a noncharacter: well-formed, but no text to show.
constexpr bool is_c1_or_noncharacter(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) ||
           (code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFEu) == 0xFFFEu;
}

} // namespace peld
