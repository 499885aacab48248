#include "driver/program.hpp"

#include "driver/command_line.hpp"
#include "driver/console.hpp"
#include "driver/dialogue.hpp"
#include "fatal.hpp"
#include "input/experiment_file.hpp"
#include "input/fourier_map.hpp"
#include "writers/ascii_dump.hpp"
#include "writers/ccp4_map.hpp"
#include "writers/march_file.hpp"
#include "writers/wingx_map.hpp"
#include "writers/xd_grid.hpp"

#include <memory>
#include <ostream>

namespace peld {

namespace {

void run(const std::vector<std::string>& arguments, console& con) {
    run_settings settings;
    if (arguments.size() >= 2) {
        settings = parse_command_line(arguments);
    } else {
        settings.verbose = arguments.size() == 1 && arguments[0] == "-v";
        run_dialogue(settings, con);
    }
    settings.expnam = normalise_expnam(settings.expnam);

    const fourier_map map =
        read_fourier_map(settings.expnam, settings.map_type, settings.verbose, con.out());
    // The model is large and of fixed size; it lives on the heap, once, for the whole run.
    const auto model = std::make_unique<crystal_model>();
    read_experiment_file(settings.expnam, *model, settings.batch, con);
    if (!settings.batch) con.print("\n");

    const std::string& type = settings.output_type;
    if (type == "ASCII") {
        write_ascii_dump(*model, map.header, map.sections, settings.batch, settings.precision,
                         settings.scale, settings.expnam, con);
    } else if (type == "WINGX") {
        write_wingx_map(*model, map.header, map.sections, settings.batch, settings.expnam, con);
    } else if (type == "MARCH") {
        write_march_file(*model, map.header, map.sections, settings.batch, settings.expnam, con);
    } else if (type == "XD") {
        if (!settings.batch) con.print("Project XD output type not fully implemented.\n");
        write_xd_grid(*model, map.header, map.sections, settings.batch, settings.expnam, con);
    } else if (type == "CCP4") {
        write_ccp4_map(*model, map.header, map.sections, settings.batch, settings.expnam, con);
    }
}

} // namespace

int run_peld(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
             std::ostream& err) {
    console con(in, out);
    try {
        run(arguments, con);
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
