#pragma once
// The two halves of a run that the program and the Python module share: reading its inputs as a
// batch run finds them, and writing one output file whole.
#include "driver/crystal_choice.hpp"
#include "driver/run_settings.hpp"
#include "model/fourier_map.hpp"
#include "writers/write_output.hpp"

#include <functional>
#include <string>

namespace peld {

class console;

struct run_inputs {
    fourier_map map;
    std::string map_file; // the name the map was found under
    crystal_source crystal;
};

// How the map's sections are read: as the run's output takes them (one at a time, from the
// open file, for an output written section by section), or all held, for a caller that keeps
// the map and writes it in any format.
enum class map_holding { as_output_takes, whole };

// The map under the first of its names that exists (with the -v report when asked for), then the
// crystal of the map's phase (asked for in an interactive run), with its space group when the
// output carries one or fills the whole cell by symmetry (-cell). `settings.expnam` is already
// cut at its first dot.
run_inputs read_run_inputs(const run_settings& settings, console& con, const warning_sink& warn,
                           map_holding holding = map_holding::as_output_takes);

// What the outputs say about the run's inputs: the map's name as they write it (UTF-8) and the
// phase taken when it is not the one the map names.
void describe_inputs(writer_options& options, const run_inputs& inputs);

// Writes `name` in `format`: refuses an output that is one of the input files, opens it, lets
// `after_open` ask what the dialogue asks once the file is open, writes the whole file and closes
// it. A failure leaves no partial file.
void write_output_file(const std::string& name, output_format format, const run_inputs& inputs,
                       writer_options options,
                       const std::function<void(writer_options&)>& after_open = {});

} // namespace peld
