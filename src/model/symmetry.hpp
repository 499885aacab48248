#pragma once
// The symmetry of a crystal: its space group's operations in fractional coordinates.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace peld {

// Translations are held in 24ths of a cell edge: every translation of a space group is a whole
// number of them.
inline constexpr int SYMMETRY_DENOMINATOR = 24;

// x' = rot x + tran / 24 in fractional coordinates, x a column; rot's elements are -1, 0 or 1,
// and tran lies in [0, 24).
struct symmetry_op {
    std::array<std::array<int, 3>, 3> rot{};
    std::array<int, 3> tran{};

    friend bool operator==(const symmetry_op&, const symmetry_op&) = default;
};

// The image of fractional coordinates x under the operation: rot x + tran / 24, not moved into
// the cell.
inline std::array<double, 3> apply_op(const symmetry_op& op, const std::array<double, 3>& x) {
    std::array<double, 3> y{};
    for (std::size_t a = 0; a < 3; ++a)
        y[a] = op.rot[a][0] * x[0] + op.rot[a][1] * x[1] + op.rot[a][2] * x[2] +
               static_cast<double>(op.tran[a]) / SYMMETRY_DENOMINATOR;
    return y;
}

inline constexpr symmetry_op IDENTITY_OP{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};

// A space group in the setting a symbol names. Default: P 1.
struct space_group_setting {
    std::string symbol = "P 1"; // the symbol as the experiment file gives it
    // The tables' name of the setting whose operations these are, with its qualifier ("P 1 21/c
    // 1", "P n n n:2", "R -3 c:H"); empty when the tables hold no setting with these operations.
    std::string name = "P 1";
    // International Tables, 1 to 230. When `name` is empty: the group whose setting in the tables
    // these operations are after a shift of the origin, or 0 when there is none.
    int number = 1;
    int ccp4 = 1; // CCP4's number of the setting; 0 when it has none (a CCP4 map then says 1)
    // The identity first; every operation once, the centring translations included.
    std::vector<symmetry_op> operations = {IDENTITY_OP};
};

} // namespace peld
