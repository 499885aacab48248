#include "driver/program.hpp"

#include "driver/command_line.hpp"
#include "driver/console.hpp"
#include "driver/crystal_choice.hpp"
#include "driver/dialogue.hpp"
#include "driver/file_lookup.hpp"
#include "driver/output_file.hpp"
#include "fatal.hpp"
#include "input/fourier_map.hpp"
#include "model/options.hpp"
#include "printf_fields.hpp"
#include "writers/write_output.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>

namespace peld {

namespace {

constexpr std::string_view PRECISION_PROMPT =
    "Enter precision with which to output ascii density data (0-6): ";
constexpr std::string_view SCALE_PROMPT = "Enter scale factor to multiply density data by: ";

// The banner's usage lines, then a line for each option they do not list.
std::string help_text() {
    std::string text(USAGE.substr(0, USAGE.size() - 1)); // without its closing blank line
    for (const format_row& row : FORMATS) text += row.help;
    for (const option_row& row : OPTIONS) text += row.help;
    text += "--help       Print this text.\n"
            "--version    Print the version of peld.\n";
    return text;
}

// The -v report of the map header, once the section direction has been checked.
void report_header(console& con, const map_header& h, const map_layout& layout) {
    std::string text = "title = " + h.title + "\nphase = " + h.phase + "\nmaptyp = " + h.maptyp +
                       "\n\nrecord_size = " + int_text(layout.record_size) +
                       "\nrecords_per_section = " + int_text(layout.records_per_section);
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

struct map_source {
    fourier_map map;
    std::string file;
};

map_source read_map(const run_settings& settings, console& con) {
    std::filebuf file;
    std::string name = open_fourier_map(file, settings.expnam, settings.map_type);
    auto [header, layout] = read_map_header(file);
    if (settings.verbose) report_header(con, header, layout);
    std::vector<map_section> sections = read_map_sections(file, header, layout);
    return {{std::move(header), layout, std::move(sections)}, std::move(name)};
}

// An output that is one of the files the run read would replace its own input.
void refuse_an_input(const std::string& output, const std::vector<std::string>& inputs) {
    std::error_code error;
    if (!std::filesystem::exists(output, error)) return;
    for (const std::string& input : inputs)
        if (std::filesystem::equivalent(output, input, error))
            fail_on_stderr("Output file " + output + " is one of the input files.\n");
}

std::int32_t ask_precision(console& con) {
    for (;;) {
        con.print(PRECISION_PROMPT);
        const auto answer = con.read_int();
        if (answer && *answer >= 0 && *answer <= 6) return *answer;
    }
}

double ask_scale(console& con) {
    for (;;) {
        con.print(SCALE_PROMPT);
        if (const auto answer = con.read_real()) return *answer;
    }
}

// The output's name: `expnam` and the format's extension in a batch run, one typed word in an
// interactive run; -o names it in a batch run.
std::string output_name(const run_settings& settings, const format_row& format, console& con) {
    if (settings.batch && settings.output_name) return *settings.output_name;
    if (settings.batch) return settings.expnam + std::string(format.extension);
    con.print("Enter output file name: ");
    return con.read_word();
}

void run(const std::vector<std::string>& arguments, console& con, std::ostream& err) {
    run_settings settings;
    if (arguments.size() >= 2) {
        settings = parse_command_line(arguments);
        for (const std::string& warning : settings.warnings) err << warning;
        err.flush();
    } else {
        settings.verbose = arguments.size() == 1 && arguments[0] == "-v";
        run_dialogue(settings, con);
    }
    settings.expnam = normalise_expnam(settings.expnam);

    const map_source source = read_map(settings, con);
    const fourier_map& map = source.map;
    const crystal_source chosen =
        choose_crystal(settings.expnam, settings.batch, {settings.phase, map.header.phase}, con);
    const crystal_model& crystal = chosen.crystal;
    if (!settings.batch) con.print("\n");

    const format_row& format = format_info(settings.output);
    if (format.id == output_format::xd && !settings.batch)
        con.print("Project XD output type not fully implemented.\n");
    // The file is opened before anything else is asked or checked.
    const std::string name = output_name(settings, format, con);
    std::vector<std::string> inputs = {source.file};
    if (chosen.file) inputs.push_back(*chosen.file);
    refuse_an_input(name, inputs);
    output_file file(name, format.mode);
    output_stream out(file, file.name());
    writer_options options;
    options.ascii = {settings.precision, settings.scale};
    if (format.id == output_format::ascii && !settings.batch) {
        options.ascii.precision = ask_precision(con);
        options.ascii.scale = ask_scale(con);
    }
    write_output(out, format.id, map, crystal, options);
    out.finish();
    file.close();
}

} // namespace

int run_peld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err) {
    console con(in, out);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
        out << (arguments[0] == "--help" ? help_text() : "peld " PELD_VERSION "\n");
        out.flush();
        return 0;
    }
    try {
        run(arguments, con, err);
        out.flush();
        return 0;
    } catch (const fatal_error& fault) {
        out.flush();
        std::ostream& stream = fault.stream == message_stream::standard_output ? out : err;
        stream << fault.text;
        stream.flush();
        return 1;
    }
}

} // namespace peld
