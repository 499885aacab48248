/*
 * Turns the text of a symbol into a lattice letter, an axes choice and one to three checked
 * fields. parse_symbol cuts the text at blanks, takes the lattice and any axes letter off the
 * ends, has field_of read each remaining word, and then rewrites short or old forms in place. The
 * first word that does not fit ends the reading with no result.
 */
#include "geometry/space_group_symbol.hpp"

#include <algorithm>
#include <cstddef>

namespace peld {

namespace {

bool is_blank(char c) {
    return c == ' ';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The words are views into text, so they are valid only as long as its characters are.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // Trailing blanks leave i equal to start, and no empty word is added.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool is_plane_letter(char c) {
    return std::string_view("mabcnde").find(c) != std::string_view::npos;
}

std::optional<symbol_field> field_of(std::string_view word) {
    symbol_field f;
    std::size_t i = 0;
    // A lone plane letter keeps order 1, which marks a plane without an axis.
    if (word.size() == 1 && is_plane_letter(lower(word[0]))) {
        f.plane = lower(word[0]);
        return f;
    }
    if (i < word.size() && word[i] == '-') {
        f.inverted = true;
        ++i;
    }
    if (i >= word.size()) return std::nullopt;
    const char n = word[i++];
    if (n != '1' && n != '2' && n != '3' && n != '4' && n != '6') return std::nullopt;
    f.order = n - '0';
    if (i < word.size() && word[i] >= '1' && word[i] <= '9') {
        f.screw = word[i++] - '0';
        // A screw subscript must be below the order: 21 passes, 22 does not, and -31 is refused
        // for its sign.
        if (f.inverted || f.screw >= f.order) return std::nullopt;
    }
    if (f.inverted && f.order == 2) return std::nullopt; // -2 is written m
    if (i < word.size() && word[i] == '/') {
        ++i;
        // Exactly one character must follow the slash. This also keeps the read of word[i] below
        // in range: for "2/" i is already the size.
        if (f.inverted || f.order == 1 || f.order == 3 || i + 1 != word.size()) return std::nullopt;
        if (!is_plane_letter(lower(word[i]))) return std::nullopt;
        f.plane = lower(word[i++]);
    }
    // Leftover characters refuse the whole word, as in "2m" or "21/cc".
    if (i != word.size()) return std::nullopt;
    return f;
}

} // namespace

std::optional<parsed_symbol> parse_symbol(std::string_view symbol) {
    std::vector<std::string_view> words = words_of(symbol);
    // The lattice letter must be a word of its own, so "P21/c" is refused, as is blank text.
    if (words.size() < 2 || words.front().size() != 1) return std::nullopt;
    parsed_symbol p;
    p.lattice = upper(words.front()[0]);
    if (std::string_view("PABCIFR").find(p.lattice) == std::string_view::npos) return std::nullopt;
    words.erase(words.begin());
    if (p.lattice == 'R') {
        p.axes = 'H';
        // At least one word remains after the lattice letter, so back() is valid. In "R H" that
        // word is the axes letter, and the empty list is refused below.
        const std::string_view last = words.back();
        if (last.size() == 1 && (upper(last[0]) == 'H' || upper(last[0]) == 'R')) {
            p.axes = upper(last[0]);
            words.pop_back();
        }
    }
    if (words.empty() || words.size() > 3) return std::nullopt;
    for (std::string_view word : words) {
        const std::optional<symbol_field> f = field_of(word);
        if (!f) return std::nullopt;
        p.fields.push_back(*f);
    }
    // The count check above guarantees at least one field, which front() and begin() + 1 below
    // rely on.
    std::vector<symbol_field>& fields = p.fields;
    // "-1" stands alone.
    if (fields.size() > 1)
        for (const symbol_field& f : fields)
            if (f.order == 1 && f.inverted) return std::nullopt;

    // P 32 1 1 is P 32, P 6/m 1 1 is P 6/m.
    if (fields.front().order >= 3 && std::all_of(fields.begin() + 1, fields.end(),
                                                 [](const symbol_field& f) { return f.is_one(); }))
        fields.resize(1);
    // A cubic symbol: F m 3 m is F m -3 m.
    if (fields.size() >= 2 && fields[1].is_plain_three() && fields[0].plane != '\0')
        fields[1].inverted = true;
    // A monoclinic short symbol: the unique axis along b.
    if (fields.size() == 1 && fields[0].is_monoclinic())
        fields = {symbol_field{}, fields[0], symbol_field{}};
    return p;
}

} // namespace peld
