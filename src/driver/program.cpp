#include "driver/program.hpp"

#include "driver/command_line.hpp"
#include "driver/console.hpp"
#include "driver/dialogue.hpp"
#include "driver/run_inputs.hpp"
#include "model/fatal.hpp"
#include "model/options.hpp"

#include <ostream>

namespace peld {

namespace {

constexpr std::string_view SCALE_PROMPT = "Enter scale factor to multiply density data by: ";

// The banner's usage lines, then a line for each option they do not list: a flag ends it with the
// formats that take it, a number with its default.
std::string help_text() {
    std::string text = usage_text();
    text.pop_back(); // without its closing blank line
    for (const format_row& row : FORMATS) text += row.help;
    for (const option_row& row : OPTIONS) {
        text += row.help;
        if (row.help.empty() || row.help.ends_with('\n')) continue;
        text += row.kind == option_kind::flag
                    ? " (" + formats_taking(row.id) + ").\n"
                    : " (default " + option_number_text(row.fallback) + ").\n";
    }
    text += "--help       Print this text.\n"
            "--version    Print the version of peld.\n";
    return text;
}

std::int32_t ask_precision(console& con) {
    const option_row& precision = option_info(option_id::precision);
    const std::string prompt = "Enter precision with which to output ascii density data (" +
                               option_number_text(precision.lowest) + "-" +
                               option_number_text(precision.highest) + "): ";
    for (;;) {
        con.print(prompt);
        const auto answer = con.read_int();
        if (answer && within_bounds(precision, *answer)) return *answer;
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
        if (settings.bad_value) fail_on_stderr(*settings.bad_value);
    } else {
        settings.verbose = arguments.size() == 1 && arguments[0] == "-v";
        run_dialogue(settings, con);
    }
    settings.expnam = normalise_expnam(settings.expnam);

    const warning_sink warn = [&err](std::string_view text) {
        err << text;
        err.flush();
    };
    const run_inputs inputs = read_run_inputs(settings, con, warn);
    if (!settings.batch) con.print("\n");

    const format_row& format = format_info(settings.output);
    if (!settings.batch) con.print(format.notice);
    // The file is opened before anything else is asked or checked.
    writer_options options = settings.options;
    options.warn = warn;
    write_output_file(output_name(settings, format, con), format.id, inputs, options,
                      [&](writer_options& asked) {
                          if (settings.batch) return;
                          if (format.takes.contains(option_id::precision))
                              asked.ascii.precision = ask_precision(con);
                          if (format.takes.contains(option_id::scale))
                              asked.ascii.scale = ask_scale(con);
                      });
}

} // namespace

int run_peld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err) {
    console con(in, out);
    // Whatever is raised ends the run with its message and exit status 1; the output file
    // removes its temporary file on the way out.
    auto end_with = [&](message_stream on, const std::string& text) {
        out.flush();
        std::ostream& stream = on == message_stream::standard_output ? out : err;
        stream << text;
        stream.flush();
        return 1;
    };
    try {
        if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
            out << (arguments[0] == "--help" ? help_text() : "peld " PELD_VERSION "\n");
            out.flush();
            return 0;
        }
        run(arguments, con, err);
        out.flush();
        return 0;
    } catch (const fatal_error& fault) {
        return end_with(fault.stream, fault.text);
    } catch (...) {
        return end_with(message_stream::standard_error, unexpected_error_text());
    }
}

} // namespace peld
