#pragma once
// Finding the input files of a run from the experiment name.
#include "model/formats.hpp"
#include "text/file_names.hpp"

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace peld {

// The four names of the map tried, in order (peld(1), FILES): lower case, upper case, and both
// with the type cut to three letters. Only the last path component changes case.
std::array<std::string, 4> fourier_map_file_names(const std::string& expnam, map_type type,
                                                  std::string_view separators = PATH_SEPARATORS);

// A map type named in any case ("delf", "Delf", "DELF").
std::optional<map_type> map_type_of_any_case(std::string_view name);

// The map type that a file name's extension names: the text after the last "." of its last path
// component, one of the six types or the three letters the type is cut to, in any case
// ("run1.delf", "RUN1.DEL"). Nothing for another extension or none.
std::optional<map_type> map_type_of_extension(std::string_view name,
                                              std::string_view separators = PATH_SEPARATORS);

// Opens the map under the first of its names that opens and returns that name; none ends the run.
// A folder under one of the names opens on POSIX and reads as an empty file.
std::string open_fourier_map(std::filebuf& file, const std::string& expnam, map_type type);

// Opens `expnam`.exp, its upper-case name or its lower-case name (the last path component's case
// changes) and returns the name that opened; nothing when none does. A folder reads as an empty
// file, as for the map.
std::optional<std::string> open_experiment_file(std::filebuf& file, const std::string& expnam);

// The name that the message of a missing experiment file gives.
std::string experiment_file_upper_name(const std::string& expnam);

} // namespace peld
