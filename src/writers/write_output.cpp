/*
 * Picks the writer for an output format and hands it the map, the crystal and just the options it
 * takes. A streamed map goes straight to its writer only when that format can be written section
 * by section; otherwise write_output calls itself with the map that held_map gives back. The cell
 * matrices are settled before the switch, ahead of the first write.
 */
#include "writers/write_output.hpp"

#include "geometry/cell_matrices.hpp"
#include "writers/ascii_dump.hpp"
#include "writers/ccp4_map.hpp"
#include "writers/cube_file.hpp"
#include "writers/march_file.hpp"
#include "writers/peak_table.hpp"
#include "writers/report/html_report.hpp"
#include "writers/wingx_map.hpp"
#include "writers/xd_grid.hpp"

namespace peld {

void write_output(output_stream& out, output_format format, const fourier_map& map,
                  const crystal_model& crystal, const writer_options& options) {
    if (map.stream && !writes_by_section(format, options.cell, map.header.axes.of_direction[2])) {
        // A writer that needs the whole map at once is given it whole.
        write_output(out, format, held_map(map), crystal, options);
        return;
    }
    // A format that needs no cell gets default matrices, so a case below that passes `matrices` on
    // relies on needs_cell being set for its format.
    const cell_matrices matrices =
        format_info(format).needs_cell ? build_cell_matrices(crystal.cell) : cell_matrices{};
    switch (format) {
    case output_format::ascii:
        write_ascii_dump(out, map, crystal, options.ascii);
        return;
    case output_format::wingx:
        write_wingx_map(out, map, crystal);
        return;
    case output_format::march:
        write_march_file(out, map, crystal, matrices);
        return;
    case output_format::xd:
        write_xd_grid(out, map, crystal, matrices);
        return;
    case output_format::ccp4:
        write_ccp4_map(out, map, crystal, {options.cell, options.warn});
        return;
    case output_format::peaks:
        write_peak_table(out, map, crystal, matrices,
                         {options.peaks, options.map_file, options.phase_name});
        return;
    case output_format::cube:
        write_cube_file(out, map, crystal, matrices, {options.cell, options.warn});
        return;
    case output_format::report:
        write_html_report(out, map, crystal, matrices, report_options_of(options));
        return;
    }
}

// The braces fill html_report_options by position: a field added or moved there has to be matched
// here.
html_report_options report_options_of(const writer_options& options) {
    return {options.peaks, options.map_file, options.level_step, options.phase_name,
            options.view_3d};
}

} // namespace peld
