#include "geometry/space_group_generators.hpp"

#include "geometry/space_group_ops.hpp"

#include <algorithm>
#include <cstddef>

namespace peld {

namespace {

using namespace group_ops;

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
bool add_field_generators(const symbol_field& f, direction d, bool hexagonal,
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

} // namespace

std::optional<std::vector<symmetry_op>> operations_from_generators(const parsed_symbol& p) {
    if (p.axes == 'R') return std::nullopt; // the tables hold every rhombohedral-axes setting
    const std::vector<symbol_field>& f = p.fields;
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

} // namespace peld
