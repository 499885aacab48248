#include "geometry/space_group.hpp"

#include "geometry/space_group_generators.hpp"
#include "geometry/space_group_ops.hpp"
#include "geometry/space_group_symbol.hpp"

// gemmi's tables are the International Tables' settings with their Hall symbols and CCP4
// numbers. Only the inline parts of symmetry.hpp are used, so nothing of gemmi is linked.
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>

namespace peld {

namespace {

using namespace group_ops;

static_assert(gemmi::Op::DEN == DEN);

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
            symbol_field& f = e.fields[i];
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
    const std::optional<parsed_symbol> p = parse_symbol(symbol);
    if (!p) return std::nullopt;
    try {
        const gemmi::SpaceGroup* named = find_by_name(p->name(), p->axes);
        if (named == nullptr) named = find_by_double_glide_name(*p);
        if (named != nullptr) return setting_of(*named, symbol);
        std::optional<std::vector<symmetry_op>> ops = operations_from_generators(*p);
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
