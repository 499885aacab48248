#pragma once
// A setting built from the generators that a symbol names, for a symbol the tables do not hold:
// the lattice centring, a centre of symmetry at the origin when the point group has one, and
// each field's rotation or screw axis and its mirror or glide plane through the origin.
#include "geometry/space_group_symbol.hpp"
#include "model/symmetry.hpp"

#include <optional>
#include <vector>

namespace peld {

// The operations, one of each rotation and then the same with each centring translation added;
// nothing when the generators make no space group (a translation beyond the centring, too many
// operations), or for rhombohedral axes.
std::optional<std::vector<symmetry_op>> operations_from_generators(const parsed_symbol& p);

} // namespace peld
