/*
 * Empties a model by clearing its scalars, not its arrays.
 */
#include "input/crystal_model.hpp"

namespace peld {

void zero_unit_cell(crystal_model& model) {
    model.a = model.b = model.c = 0.0f;
    model.alpha = model.beta = model.gamma = 0.0f;
    // Entries left in the atom arrays no longer count.
    model.natoms = 0;
}

} // namespace peld
