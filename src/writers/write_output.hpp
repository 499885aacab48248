#pragma once
// The dispatch from an output format to its writer.
#include "model/crystal_model.hpp"
#include "model/formats.hpp"
#include "model/fourier_map.hpp"
#include "warning_sink.hpp"
#include "writers/ascii_dump.hpp"
#include "writers/html_report.hpp"
#include "writers/output_stream.hpp"
#include "writers/peak_table.hpp"

namespace peld {

// What the writers take besides the map and the crystal, each writer its own part.
struct writer_options {
    ascii_options ascii;
    peak_table_options peaks;
    bool cell = false; // one full period of the cell instead of the map's own region
    double level_step = DEFAULT_LEVEL_STEP; // the report's contours: sigma between levels
    warning_sink warn;                      // what a writer notices, for the caller to pass on
};

// Writes the map in `format` to `out`, which the caller has opened and finishes. A writer that
// needs the cell matrices has them built first, so a bad cell ends the run before anything is
// written.
void write_output(output_stream& out, output_format format, const fourier_map& map,
                  const crystal_model& crystal, const writer_options& options);

} // namespace peld
