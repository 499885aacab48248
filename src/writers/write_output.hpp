#pragma once
// The dispatch from an output format to its writer.
#include "model/crystal_model.hpp"
#include "model/formats.hpp"
#include "model/fourier_map.hpp"
#include "model/options.hpp"
#include "writers/output/output_stream.hpp"
#include "writers/report/html_report.hpp"

namespace peld {

// Writes the map in `format` to `out`, which the caller has opened and finishes. A writer that
// needs the cell matrices has them built first, so a bad cell ends the run before anything is
// written.
void write_output(output_stream& out, output_format format, const fourier_map& map,
                  const crystal_model& crystal, const writer_options& options);

// What of a run's options the report reads (the report and its summary alone alike).
html_report_options report_options_of(const writer_options& options);

} // namespace peld
