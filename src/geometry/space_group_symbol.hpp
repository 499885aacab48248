#pragma once
// The fields of a space-group symbol as an experiment file writes it ("P 21/c", "F m 3 m",
// "R -3 c R"): the lattice letter, the axes of R, and one to three fields, with the rules that
// turn a short or an old symbol into the full one of the tables (space_group.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peld {

// One field: nothing ("1"), the inversion ("-1"), an axis, a plane, or an axis and a plane.
struct symbol_field {
    int order = 1;         // of the axis: 1 (none), 2, 3, 4 or 6
    bool inverted = false; // a rotoinversion: -1, -3, -4, -6
    int screw = 0;         // the subscript of a screw axis
    char plane = '\0';     // m, a, b, c, n, d or e; '\0' for none

    bool is_one() const { return order == 1 && !inverted && plane == '\0'; }
    bool is_plain_three() const { return order == 3 && !inverted && screw == 0 && plane == '\0'; }
    bool is_three() const { return order == 3 && screw == 0 && plane == '\0'; }
    // An element of order 2 alone: what a monoclinic short symbol holds.
    bool is_monoclinic() const {
        return (order == 2 && !inverted) || (order == 1 && !inverted && plane != '\0');
    }

    std::string text() const {
        std::string s;
        if (order > 1 || plane == '\0') {
            if (inverted) s += '-';
            s += static_cast<char>('0' + order);
            if (screw > 0) s += static_cast<char>('0' + screw);
            if (plane != '\0') s += '/';
        }
        if (plane != '\0') s += plane;
        return s;
    }
};

struct parsed_symbol {
    char lattice = 'P';
    char axes = '\0'; // for R: 'H' hexagonal, 'R' rhombohedral
    std::vector<symbol_field> fields;

    std::string name() const {
        std::string s(1, lattice);
        for (const symbol_field& f : fields) s += ' ' + f.text();
        return s;
    }
};

// The symbol's fields, or nothing when it is no symbol.
std::optional<parsed_symbol> parse_symbol(std::string_view symbol);

} // namespace peld
