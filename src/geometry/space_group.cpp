#include "geometry/space_group.hpp"

// gemmi's tables are the International Tables' settings with their Hall symbols and CCP4
// numbers. Only the inline parts of symmetry.hpp are used, so nothing of gemmi is linked.
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>

namespace peld {

namespace {

constexpr int DEN = SYMMETRY_DENOMINATOR;
static_assert(gemmi::Op::DEN == DEN);

using matrix = std::array<std::array<int, 3>, 3>;
using vector3 = std::array<int, 3>;

constexpr matrix IDENTITY = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

int wrap(int t) {
    const int r = t % DEN;
    return r < 0 ? r + DEN : r;
}

vector3 wrapped(const vector3& t) {
    return {wrap(t[0]), wrap(t[1]), wrap(t[2])};
}

matrix product(const matrix& a, const matrix& b) {
    matrix r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

vector3 apply(const matrix& a, const vector3& v) {
    vector3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k) r[i] += a[i][k] * v[k];
    return r;
}

matrix negated(matrix a) {
    for (auto& row : a)
        for (int& x : row) x = -x;
    return a;
}

// a after b: x -> a(b(x)).
symmetry_op compose(const symmetry_op& a, const symmetry_op& b) {
    vector3 t = apply(a.rot, b.tran);
    for (std::size_t i = 0; i < 3; ++i) t[i] += a.tran[i];
    return {product(a.rot, b.rot), wrapped(t)};
}

bool op_less(const symmetry_op& a, const symmetry_op& b) {
    return a.rot != b.rot ? a.rot < b.rot : a.tran < b.tran;
}

std::vector<symmetry_op> sorted(std::vector<symmetry_op> ops) {
    std::sort(ops.begin(), ops.end(), op_less);
    return ops;
}

// ---- the symbol's fields ----

bool is_blank(char c) {
    return c == ' ';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// One field: nothing ("1"), the inversion ("-1"), an axis, a plane, or an axis and a plane.
struct field {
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

bool is_plane_letter(char c) {
    return std::string_view("mabcnde").find(c) != std::string_view::npos;
}

std::optional<field> field_of(std::string_view word) {
    field f;
    std::size_t i = 0;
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
        if (f.inverted || f.screw >= f.order) return std::nullopt;
    }
    if (f.inverted && f.order == 2) return std::nullopt; // -2 is written m
    if (i < word.size() && word[i] == '/') {
        ++i;
        if (f.inverted || f.order == 1 || f.order == 3 || i + 1 != word.size()) return std::nullopt;
        if (!is_plane_letter(lower(word[i]))) return std::nullopt;
        f.plane = lower(word[i++]);
    }
    if (i != word.size()) return std::nullopt;
    return f;
}

struct parsed_symbol {
    char lattice = 'P';
    char axes = '\0'; // for R: 'H' hexagonal, 'R' rhombohedral
    std::vector<field> fields;

    std::string name() const {
        std::string s(1, lattice);
        for (const field& f : fields) s += ' ' + f.text();
        return s;
    }
};

std::optional<parsed_symbol> parse(std::string_view symbol) {
    std::vector<std::string_view> words = words_of(symbol);
    if (words.size() < 2 || words.front().size() != 1) return std::nullopt;
    parsed_symbol p;
    p.lattice = upper(words.front()[0]);
    if (std::string_view("PABCIFR").find(p.lattice) == std::string_view::npos) return std::nullopt;
    words.erase(words.begin());
    if (p.lattice == 'R') {
        p.axes = 'H';
        const std::string_view last = words.back();
        if (last.size() == 1 && (upper(last[0]) == 'H' || upper(last[0]) == 'R')) {
            p.axes = upper(last[0]);
            words.pop_back();
        }
    }
    if (words.empty() || words.size() > 3) return std::nullopt;
    for (std::string_view word : words) {
        const std::optional<field> f = field_of(word);
        if (!f) return std::nullopt;
        p.fields.push_back(*f);
    }
    std::vector<field>& fields = p.fields;
    // "-1" stands alone.
    if (fields.size() > 1)
        for (const field& f : fields)
            if (f.order == 1 && f.inverted) return std::nullopt;

    // P 32 1 1 is P 32, P 6/m 1 1 is P 6/m.
    if (fields.front().order >= 3 &&
        std::all_of(fields.begin() + 1, fields.end(), [](const field& f) { return f.is_one(); }))
        fields.resize(1);
    // A cubic symbol: F m 3 m is F m -3 m.
    if (fields.size() >= 2 && fields[1].is_plain_three() && fields[0].plane != '\0')
        fields[1].inverted = true;
    // A monoclinic short symbol: the unique axis along b.
    if (fields.size() == 1 && fields[0].is_monoclinic()) fields = {field{}, fields[0], field{}};
    return p;
}

// ---- gemmi's tables ----

using gemmi::spacegroup_tables;

std::vector<symmetry_op> operations_of(const gemmi::SpaceGroup& sg) {
    std::vector<symmetry_op> ops;
    const gemmi::GroupOps group = sg.operations();
    for (const gemmi::Op op : group) {
        symmetry_op s;
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) s.rot[i][j] = op.rot[i][j] / DEN;
            s.tran[i] = wrap(op.tran[i]);
        }
        ops.push_back(s);
    }
    return ops;
}

space_group_setting setting_of(const gemmi::SpaceGroup& sg, std::string_view symbol) {
    return {std::string(symbol), sg.xhm(), sg.number, sg.ccp4, operations_of(sg)};
}

// The first entry of the tables with this name: for R the chosen axes; for the other lattices
// never origin choice 1, so origin choice 2 where a group has two. The names of the 1992 tables
// (with e) count too.
const gemmi::SpaceGroup* find_by_name(const std::string& name, char axes) {
    auto wanted = [&](const char* hm, char ext) {
        return name == hm && (axes != '\0' ? ext == axes : ext != '1');
    };
    for (const gemmi::SpaceGroup& sg : spacegroup_tables::main)
        if (wanted(sg.hm, sg.ext)) return &sg;
    for (const gemmi::SpaceGroupAltName& alt : spacegroup_tables::alt_names)
        if (wanted(alt.hm, alt.ext)) return &spacegroup_tables::main[alt.pos];
    return nullptr;
}

// A double glide plane (e: a glide along both axes of the plane, the lattice centring lying in
// it) may be written with either of its letters: C m c b is C m c e, gemmi's C m c a.
const gemmi::SpaceGroup* find_by_double_glide_name(const parsed_symbol& p) {
    const std::size_t n = p.fields.size();
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        parsed_symbol e = p;
        bool possible = true;
        for (std::size_t i = 0; i < n; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            field& f = e.fields[i];
            if (f.order != 1 || (f.plane != 'a' && f.plane != 'b' && f.plane != 'c')) {
                possible = false;
                break;
            }
            f.plane = 'e';
        }
        if (!possible) continue;
        if (const gemmi::SpaceGroup* sg = find_by_name(e.name(), e.axes)) return sg;
    }
    return nullptr;
}

const gemmi::SpaceGroup* find_by_operations(const std::vector<symmetry_op>& ops) {
    const std::vector<symmetry_op> mine = sorted(ops);
    for (const gemmi::SpaceGroup& sg : spacegroup_tables::main) {
        const std::vector<symmetry_op> theirs = sorted(operations_of(sg));
        if (theirs == mine) return &sg;
    }
    return nullptr;
}

// The number of the group whose setting in the tables these operations are after a shift of the
// origin (by a whole number of 24ths along each axis); 0 when there is none.
int number_after_origin_shift(const std::vector<symmetry_op>& ops) {
    const std::vector<symmetry_op> mine = sorted(ops);
    auto same_rotations = [&](const std::vector<symmetry_op>& theirs) {
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (mine[i].rot != theirs[i].rot) return false;
        return true;
    };
    for (const gemmi::SpaceGroup& sg : spacegroup_tables::main) {
        const std::vector<symmetry_op> theirs = sorted(operations_of(sg));
        if (theirs.size() != mine.size() || !same_rotations(theirs)) continue;
        // Shifted by s, their (W, t) is (W, t + (W - 1) s): each of mine must be one of those.
        for (int sx = 0; sx < DEN; ++sx)
            for (int sy = 0; sy < DEN; ++sy)
                for (int sz = 0; sz < DEN; ++sz) {
                    const vector3 shift = {sx, sy, sz};
                    const bool all =
                        std::all_of(mine.begin(), mine.end(), [&](const symmetry_op& op) {
                            const vector3 moved = apply(op.rot, shift);
                            vector3 t{};
                            for (std::size_t i = 0; i < 3; ++i)
                                t[i] = op.tran[i] - moved[i] + shift[i];
                            return std::binary_search(theirs.begin(), theirs.end(),
                                                      symmetry_op{op.rot, wrapped(t)}, op_less);
                        });
                    if (all) return sg.number;
                }
    }
    return 0;
}

// ---- a setting from the symbol's own generators ----

// Directions along which a field acts.
enum class direction { a, b, c, a_minus_b, abc };

// The rotation of order 2, 3, 4 or 6 about the direction, on hexagonal or on orthogonal axes;
// std::nullopt for an axis that the direction cannot carry.
std::optional<matrix> rotation(int order, direction d, bool hexagonal) {
    switch (d) {
    case direction::a:
        if (order != 2) return std::nullopt;
        return hexagonal ? matrix{{{1, -1, 0}, {0, -1, 0}, {0, 0, -1}}}
                         : matrix{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    case direction::b:
        if (order != 2 || hexagonal) return std::nullopt;
        return matrix{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    case direction::c:
        switch (order) {
        case 2:
            return matrix{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
        case 3:
            if (!hexagonal) return std::nullopt;
            return matrix{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}};
        case 4:
            if (hexagonal) return std::nullopt;
            return matrix{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
        case 6:
            if (!hexagonal) return std::nullopt;
            return matrix{{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
        default:
            return std::nullopt;
        }
    case direction::a_minus_b:
        if (order != 2) return std::nullopt;
        return matrix{{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}};
    case direction::abc:
        if (order != 3 || hexagonal) return std::nullopt;
        return matrix{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    }
    return std::nullopt;
}

vector3 unit(direction d) {
    switch (d) {
    case direction::a:
        return {1, 0, 0};
    case direction::b:
        return {0, 1, 0};
    case direction::c:
        return {0, 0, 1};
    case direction::a_minus_b:
        return {1, -1, 0};
    case direction::abc:
        return {1, 1, 1};
    }
    return {0, 0, 0};
}

// The translation of a glide plane normal to the direction, in 24ths.
std::optional<vector3> glide(char letter, direction d) {
    const int h = DEN / 2, q = DEN / 4;
    switch (letter) {
    case 'm':
        return vector3{0, 0, 0};
    case 'a':
        return vector3{h, 0, 0};
    case 'b':
        return vector3{0, h, 0};
    case 'c':
        return vector3{0, 0, h};
    case 'n':
    case 'd': {
        const int s = letter == 'n' ? h : q;
        switch (d) {
        case direction::a:
            return vector3{0, s, s};
        case direction::b:
            return vector3{s, 0, s};
        case direction::c:
            return vector3{s, s, 0};
        case direction::a_minus_b:
            return vector3{s, s, s};
        case direction::abc:
            return std::nullopt;
        }
        return std::nullopt;
    }
    default: // e names two glides at once
        return std::nullopt;
    }
}

// The generators of one field.
bool add_field_generators(const field& f, direction d, bool hexagonal,
                          std::vector<symmetry_op>& generators) {
    if (f.order > 1) {
        std::optional<matrix> r = rotation(f.order, d, hexagonal);
        if (!r) return false;
        symmetry_op op{f.inverted ? negated(*r) : *r, {}};
        if (f.screw > 0) {
            // 21 along any direction; 31, 41, 61, ... along c only.
            if (f.order != 2 && d != direction::c) return false;
            const vector3 u = unit(d);
            for (std::size_t i = 0; i < 3; ++i) op.tran[i] = wrap(u[i] * f.screw * DEN / f.order);
        }
        generators.push_back(op);
    } else if (f.inverted) {
        generators.push_back({negated(IDENTITY), {}});
    }
    if (f.plane != '\0') {
        const std::optional<matrix> two = rotation(2, d, hexagonal);
        const std::optional<vector3> t = glide(f.plane, d);
        if (!two || !t) return false;
        const matrix mirror = negated(*two);
        if (apply(mirror, *t) != *t) return false; // the glide must lie in the plane
        generators.push_back({mirror, wrapped(*t)});
    }
    return true;
}

std::vector<vector3> centring(char lattice) {
    const int h = DEN / 2, t = DEN / 3;
    switch (lattice) {
    case 'A':
        return {{0, 0, 0}, {0, h, h}};
    case 'B':
        return {{0, 0, 0}, {h, 0, h}};
    case 'C':
        return {{0, 0, 0}, {h, h, 0}};
    case 'I':
        return {{0, 0, 0}, {h, h, h}};
    case 'F':
        return {{0, 0, 0}, {0, h, h}, {h, 0, h}, {h, h, 0}};
    case 'R':
        return {{0, 0, 0}, {2 * t, t, t}, {t, 2 * t, 2 * t}};
    default:
        return {{0, 0, 0}};
    }
}

constexpr std::size_t MAX_ROTATIONS = 48;

// The point group of the generators' rotations; std::nullopt when they do not close within 48.
std::optional<std::vector<matrix>> point_group(const std::vector<symmetry_op>& generators) {
    std::vector<matrix> group = {IDENTITY};
    for (std::size_t next = 0; next < group.size(); ++next)
        for (const symmetry_op& g : generators) {
            const matrix m = product(g.rot, group[next]);
            if (std::find(group.begin(), group.end(), m) == group.end()) {
                if (group.size() == MAX_ROTATIONS) return std::nullopt;
                group.push_back(m);
            }
        }
    return group;
}

// Every product of the generators, translations reduced to the cell. A space group holds each
// rotation with exactly the centring's translations added to one of its own; anything else (a
// translation beyond the centring, too many elements) means the generators name no space group.
std::optional<std::vector<symmetry_op>> closure(const std::vector<symmetry_op>& generators,
                                                const std::vector<vector3>& lattice) {
    const std::size_t most = MAX_ROTATIONS * lattice.size();
    std::vector<symmetry_op> group;
    for (const vector3& t : lattice) group.push_back({IDENTITY, t});
    for (std::size_t next = 0; next < group.size(); ++next)
        for (const symmetry_op& g : generators) {
            const symmetry_op op = compose(g, group[next]);
            if (std::find(group.begin(), group.end(), op) == group.end()) {
                if (group.size() == most) return std::nullopt;
                if (op.rot == IDENTITY) return std::nullopt; // a translation beyond the centring
                group.push_back(op);
            }
        }
    std::vector<matrix> rotations;
    for (const symmetry_op& op : group)
        if (std::find(rotations.begin(), rotations.end(), op.rot) == rotations.end())
            rotations.push_back(op.rot);
    if (rotations.size() * lattice.size() != group.size()) return std::nullopt;
    // One operation of each rotation, then the same with each centring translation added.
    std::vector<symmetry_op> ordered;
    for (const vector3& t : lattice)
        for (const matrix& r : rotations) {
            symmetry_op first{};
            bool found = false;
            for (const symmetry_op& op : group)
                if (op.rot == r && (!found || op.tran < first.tran)) {
                    first = op;
                    found = true;
                }
            ordered.push_back(compose({IDENTITY, t}, first));
        }
    return ordered;
}

std::optional<std::vector<symmetry_op>> from_generators(const parsed_symbol& p) {
    if (p.axes == 'R') return std::nullopt; // the tables hold every rhombohedral-axes setting
    const std::vector<field>& f = p.fields;
    const bool cubic = f.size() >= 2 && f[1].is_three();
    std::vector<direction> directions;
    bool hexagonal = false;
    if (cubic) {
        directions = {direction::c, direction::abc, direction::a_minus_b};
    } else if (f[0].order >= 3) {
        // One field, or three; two only for R on hexagonal axes ("R 3 m").
        if (f.size() == 2 && p.lattice != 'R') return std::nullopt;
        hexagonal = f[0].order != 4;
        directions = {direction::c, direction::a, direction::a_minus_b};
    } else if (f.size() == 3) {
        directions = {direction::a, direction::b, direction::c};
    } else if (f.size() == 1 && f[0].order == 1) {
        directions = {direction::a}; // 1 or -1
    } else {
        return std::nullopt;
    }
    if (p.lattice == 'R' && !hexagonal) return std::nullopt;

    std::vector<symmetry_op> generators;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (!add_field_generators(f[i], directions[i], hexagonal, generators)) return std::nullopt;
    const std::optional<std::vector<matrix>> rotations = point_group(generators);
    if (!rotations) return std::nullopt;
    if (std::find(rotations->begin(), rotations->end(), negated(IDENTITY)) != rotations->end())
        generators.push_back({negated(IDENTITY), {}});
    std::vector<vector3> lattice = centring(p.lattice);
    for (const vector3& t : lattice)
        if (t != vector3{0, 0, 0}) generators.push_back({IDENTITY, t});
    return closure(generators, lattice);
}

// gemmi's triplet, upper case.
gemmi::Op gemmi_op(const symmetry_op& op) {
    gemmi::Op g;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) g.rot[i][j] = op.rot[i][j] * DEN;
        g.tran[i] = op.tran[i];
    }
    return g;
}

} // namespace

std::optional<space_group_setting> find_space_group(std::string_view symbol) {
    const std::optional<parsed_symbol> p = parse(symbol);
    if (!p) return std::nullopt;
    try {
        const gemmi::SpaceGroup* named = find_by_name(p->name(), p->axes);
        if (named == nullptr) named = find_by_double_glide_name(*p);
        if (named != nullptr) return setting_of(*named, symbol);
        std::optional<std::vector<symmetry_op>> ops = from_generators(*p);
        if (!ops) return std::nullopt;
        if (const gemmi::SpaceGroup* sg = find_by_operations(*ops)) return setting_of(*sg, symbol);
        const int number = number_after_origin_shift(*ops);
        return space_group_setting{std::string(symbol), "", number, 0, std::move(*ops)};
    } catch (const std::exception&) {
        // gemmi reports a fault of its own tables by an exception; none is expected.
        return std::nullopt;
    }
}

space_group_setting p1_setting() {
    return {"P 1", "P 1", 1, 1, {symmetry_op{IDENTITY, {}}}};
}

std::string space_group_not_recognised(std::string_view symbol) {
    std::string text = "Space group ";
    text += symbol;
    text += " not recognised; P 1 is used.\n";
    return text;
}

std::string ccp4_triplet(const symmetry_op& op) {
    return gemmi_op(op).triplet('X');
}

} // namespace peld
