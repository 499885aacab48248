#pragma once
// Space groups as GSAS names them in an experiment file ("P 21/c", "I a 3 d", "R -3 c R"), turned
// into the setting they stand for: its symmetry operations, centring included, its number in the
// International Tables and its CCP4 number.
//
// How a symbol is read (peld(1), SPACE GROUP, with the details the code needs):
//  - a lattice letter (P, A, B, C, I, F or R), then one to three fields, all separated by one or
//    more blanks; letters in any case. A field is 1, -1, an axis (2, 21, 3, 31, 32, -3, 4, 41, 42,
//    43, -4, 6, 61 to 65, -6), a plane (m, a, b, c, n, d, e) or an axis and a plane ("21/c");
//  - cubic symbols write 3 where current tables write -3 for a centrosymmetric group: a second
//    field 3 after a first field with a plane is -3 ("F m 3 m" is F m -3 m; "P 2 3" stays);
//  - trailing 1 fields after an axis of order 3, 4 or 6 are dropped ("P 32 1 1" is P 32);
//  - a monoclinic short symbol has its unique axis along b ("P 21/c" is P 1 21/c 1); full
//    symbols say their axis ("P 1 1 21/b", "P 2/m 1 1");
//  - a group with two origins takes origin choice 2, the centre of symmetry at the origin;
//  - rhombohedral groups take hexagonal axes, also with a last field H; a last field R means
//    rhombohedral axes;
//  - a double glide plane may be written with either of its letters or e ("C m c b" and
//    "C m c e" are C m c a);
//  - the setting is then the first one of that name in the tables. A symbol the tables do not
//    name is built from its own generators: the lattice centring, a centre of symmetry at the
//    origin when the point group has one, and each field's rotation or screw axis and its mirror
//    or glide plane through the origin. The fields act along c, [111] and [1-10] in a cubic
//    symbol (a 3 second), along c, a and [1-10] after an axis of order 3, 4 or 6 (hexagonal axes
//    for 3 and 6), and along a, b and c otherwise. It is accepted when these generate a space
//    group with no lattice translation beyond the centring ("I b 3" gives the 48 operations of
//    I a -3); rhombohedral axes take the tables' settings only.
// The symbol alone decides the operations: no cell is looked at.
#include "model/symmetry.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peld {

// The setting that `symbol` stands for, or std::nullopt when it cannot be understood (the caller
// then says so with space_group_not_recognised() and uses p1_setting()).
std::optional<space_group_setting> find_space_group(std::string_view symbol);

// P 1: the identity alone.
space_group_setting p1_setting();

// "Space group <symbol> not recognised; P 1 is used.\n"
std::string space_group_not_recognised(std::string_view symbol);

// The operation as CCP4's symmetry records and gemmi write it, in upper case:
// "X,Y+1/2,-Z+1/2", "-X+Y,-X,Z+2/3", "Y+1/4,X+3/4,-Z+1/4".
std::string ccp4_triplet(const symmetry_op& op);

} // namespace peld
