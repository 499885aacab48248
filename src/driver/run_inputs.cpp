/*
 * Reads what a run needs and writes its output. read_run_inputs opens the map, reads its header,
 * then either holds the sections or leaves them to be streamed, and last chooses the crystal with
 * the phase from that header. write_output_file takes the resulting run_inputs, checks the output
 * name against the files that were read, and passes map and crystal to the writer. Errors travel
 * as exceptions, so the order of the steps decides what has been touched when one is raised.
 */
#include "driver/run_inputs.hpp"

#include "driver/console.hpp"
#include "driver/file_lookup.hpp"
#include "input/map_reader.hpp"
#include "model/fatal.hpp"
#include "text/file_names.hpp"
#include "text/printf_fields.hpp"
#include "writers/output/output_file.hpp"
#include "writers/output/piece_writers.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace peld {

namespace {

// The -v report of the map header, once the section direction has been checked.
void report_header(console& con, const map_header& h, const map_layout& layout) {
    std::string text = "title = " + h.title + "\nphase = " + h.phase + "\nmaptyp = " + h.maptyp +
                       "\n\nrecord_size = " + int_text(layout.record_size) +
                       "\nrecords_per_section = " + int_text(layout.records_per_section);
    // Pointers to the header's arrays avoid copying them; h outlives the loop. Values 4, 5 and 6
    // in nxyzi print as "nxyzi: 4 5 6 ", with a space after the last one too.
    const std::pair<const char*, const std::array<std::int32_t, 3>*> rows[] = {
        {"\nnxyzi: ", &h.nxyzi}, {"\nnxyzo: ", &h.nxyzo}, {"\nnxyzt: ", &h.nxyzt}};
    for (const auto& [name, values] : rows) {
        text += name;
        for (const std::int32_t v : *values) text += int_text(v) + ' ';
    }
    text += "\nmsect = " + int_text(h.msect) + "\nnrho = " + int_text(h.nrho) +
            "\nrmax = " + fixed_text(h.rmax) + ", rmin = " + fixed_text(h.rmin) +
            ", srho = " + fixed_text(h.srho) + '\n';
    con.print(text);
}

// An output that is one of the files the run read would replace its own input.
void refuse_an_input(const std::string& output, const run_inputs& inputs) {
    std::vector<std::string> files = {inputs.map_file};
    if (inputs.crystal.file) files.push_back(*inputs.crystal.file);
    std::error_code error;
    // Only an existing output can be one of the inputs, so a new name passes at once. The
    // comparison below is of the files themselves, not their spelling: "run.fou" and "./run.fou"
    // count as one.
    if (!std::filesystem::exists(file_system_path(output), error)) return;
    for (const std::string& input : files)
        if (std::filesystem::equivalent(file_system_path(output), file_system_path(input), error))
            fail_on_stderr("Output file " + output + " is one of the input files.\n");
}

} // namespace

run_inputs read_run_inputs(const run_settings& settings, console& con, const warning_sink& warn,
                           map_holding holding) {
    run_inputs inputs;
    {
        // Held by a unique_ptr because a streamed map takes the open file over and needs it after
        // this block; otherwise the file closes at the end of the block.
        auto file = std::make_unique<std::filebuf>();
        inputs.map_file = open_fourier_map(*file, settings.expnam, settings.map_type);
        auto [header, layout] = read_map_header(*file);
        // Printed before any section is read, so the header report is out even when reading the
        // sections fails.
        if (settings.verbose) report_header(con, header, layout);
        // An output written section by section reads them as it writes, each into the same
        // buffer; the file stays open for it. Every check of the file is made here all the same.
        if (holding == map_holding::as_output_takes &&
            writes_by_section(settings.output, settings.options.cell, header.axes.of_direction[2]))
            inputs.map.stream = stream_map_sections(std::move(file), header, layout);
        else
            inputs.map.sections = read_map_sections(
                *file, header, layout,
                {writer_threads(), [&name = inputs.map_file]() -> std::unique_ptr<std::streambuf> {
                     // Each call opens the map again under the name that was found, giving the
                     // caller a buffer with its own read position; null tells it that the open
                     // failed. The captured name belongs to inputs, which outlives the read.
                     auto another = std::make_unique<std::filebuf>();
                     if (!another->open(name, std::ios::in | std::ios::binary)) return nullptr;
                     return another;
                 }});
        // Moved only now, since both ways of reading the sections above still use the header.
        inputs.map.header = std::move(header);
        inputs.map.layout = layout;
    }
    phase_request request;
    request.number = settings.phase;
    request.map_phase = inputs.map.header.phase;
    // Symmetry is asked for when the output format carries it, or when -cell needs it to fill the
    // cell in any format.
    request.symmetry = format_info(settings.output).uses_symmetry || settings.options.cell;
    request.warn = warn;
    inputs.crystal = choose_crystal(settings.expnam, settings.batch, request, con);
    return inputs;
}

void describe_inputs(writer_options& options, const run_inputs& inputs) {
    options.map_file = utf8_name(inputs.map_file);
    options.phase_name = inputs.crystal.phase_name;
}

void write_output_file(const std::string& name, output_format format, const run_inputs& inputs,
                       writer_options options,
                       const std::function<void(writer_options&)>& after_open) {
    // Comes before the output is opened, so a refused name leaves the input file untouched.
    refuse_an_input(name, inputs);
    output_file file(name, format_info(format).mode);
    output_stream out(file, file.name());
    // Works on this function's own copy of the options, and before after_open, so the callback
    // gets them with the input names filled in.
    describe_inputs(options, inputs);
    if (after_open) after_open(options);
    write_output(out, format, inputs.map, inputs.crystal.crystal, options);
    // The stream buffers, so its last bytes must reach the file before close completes it. An
    // exception before close leaves the file uncommitted, and its destructor discards it.
    out.finish();
    file.close();
}

} // namespace peld
