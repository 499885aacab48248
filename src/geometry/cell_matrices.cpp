#include "geometry/cell_matrices.hpp"

#include "fatal.hpp"

namespace peld {

void build_cell_matrices(crystal_model&) {
    fail_on_stderr("cell matrices are not built yet\n");
}

std::array<float, 3> apply_matrix(const std::array<float, 12>&, float, float, float) {
    return {};
}

} // namespace peld
