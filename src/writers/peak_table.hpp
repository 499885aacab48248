#pragma once
#include "geometry/cell_matrices.hpp"
#include "geometry/peak_search.hpp"
#include "model/crystal_model.hpp"
#include "model/fourier_map.hpp"
#include "writers/output/output_stream.hpp"

#include <optional>
#include <string>

namespace peld {

struct peak_table_options {
    peak_options search;
    std::string map_file; // the name the map was read under, for the table's header
    std::optional<std::string> phase_name; // the phase named, when not the map header's
};

// The space group as the table's header and the report name it: the symbol as the experiment
// file gives it, the tables' name of its setting and its number, and how many operations
// (centring included) the search used: "P 21/c (P 1 21/c 1, number 14), 4 operations". A setting
// the tables do not name is said to be that of a group with its origin shifted, when it is one.
std::string space_group_text(const space_group_setting& symmetry);

// The peak table (`expnam`.pks): plain text for a person and a script alike. A header block whose
// every line starts with '#' ("# key: value" lines, the last one naming the columns), then one
// line per peak of find_peaks, maxima highest first, then minima deepest first. Each field is one
// token, right-aligned in a fixed width and parted from the next by a blank:
//
//   number    %8d     1, 2, ... through the table
//   sign      %4s     + for a maximum, - for a minimum
//   height    %11.5f  refined density, a minimum's below the mean
//   sigmas    %7.2f   (height - mean) / sigma
//   x y z     %9.5f   fractional, where the map holds the peak
//   cart_x .. %9.4f   Cartesian, Angstrom
//   atom      %-10s   label of the nearest atom (any image); - without atoms
//   distance  %8.4f   Angstrom to it; - without atoms
//   mult      %4d     equivalent positions in one unit cell
//   mark      %s      at_atom when closer than 0.5 Angstrom to the atom, - otherwise
//
// A number too wide for its field widens it; the blank between fields stays.
void write_peak_table(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                      const cell_matrices& matrices, const peak_table_options& options);

} // namespace peld
