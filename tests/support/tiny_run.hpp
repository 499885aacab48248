#pragma once
// The files of a run of the hand-worked difference map (gaussian_map.hpp's tiny_delf): tiny.delf
// and tiny.exp, a cube of edge 8 with the one atom O1 at (1/4, 1/4, 1/4), for the tests that run
// the peak table and the report through the program.
#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

namespace peld::test {

inline void write_tiny_run(const temp_folder& folder) {
    write_file(folder.file("tiny.delf"), build_map(tiny_delf()));
    write_file(folder.file("tiny.exp"),
               build_exp(phase_block(1, "test", {8, 8, 8, 90, 90, 90},
                                     {{"O ", 0.25, 0.25, 0.25, 1, "O1"}})));
}

} // namespace peld::test
