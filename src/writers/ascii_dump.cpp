#include "writers/ascii_dump.hpp"

#include "driver/console.hpp"
#include "writers/text_output.hpp"

namespace peld {

namespace {

constexpr std::string_view PRECISION_PROMPT =
    "Enter precision with which to output ascii density data (0-6): ";
constexpr std::string_view SCALE_PROMPT = "Enter scale factor to multiply density data by: ";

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

// For each msect: the section line, then across and down, each a cell edge over an nxyzi count.
void write_direction_lines(output_file& out, const crystal_model& model, const map_header& h) {
    const double a = model.a, b = model.b, c = model.c;
    const double across = h.nxyzi[0], down = h.nxyzi[1], section = h.nxyzi[2];
    struct axis_steps {
        char section_axis, across_axis, down_axis;
        double section_step, across_step, down_step;
    };
    axis_steps steps{};
    switch (h.msect) {
    case 1:
        steps = {'x', 'y', 'z', a / section, b / across, c / down};
        break;
    case 2:
        steps = {'y', 'z', 'x', b / section, c / across, a / down};
        break;
    case 3:
        steps = {'z', 'x', 'y', c / section, a / across, b / down};
        break;
    default:
        out.write("Unknown section direction.\n");
        return;
    }
    out.write("Sections increase up ");
    out.put(steps.section_axis);
    out.write(" in steps of ");
    out.fixed(steps.section_step, 0, 6);
    out.write(" Angstroms.\n");
    out.put(steps.across_axis);
    out.write(" increasing left to right in ");
    out.fixed(steps.across_step, 0, 6);
    out.write(" Angstrom steps.\n");
    out.put(steps.down_axis);
    out.write(" increasing top to bottom in ");
    out.fixed(steps.down_step, 0, 6);
    out.write(" Angstrom steps.\n");
}

} // namespace

void write_ascii_dump(const crystal_model& model, const map_header& header,
                      const std::vector<map_section>& sections, bool batch, std::int32_t precision,
                      double scale, const std::string& expnam, console& con) {
    output_file out(output_file_name(batch, expnam, ".txt", con), output_file::mode::text);
    if (!batch) {
        precision = ask_precision(con);
        scale = ask_scale(con);
    }

    out.write("Unit cell:");
    for (const float value : {model.a, model.b, model.c, model.alpha, model.beta, model.gamma}) {
        out.put(' ');
        out.fixed(value, 0, 6);
    }
    out.write("\nNumber of atoms: ");
    out.integer(model.natoms, 0);
    out.put('\n');
    for (std::int32_t k = 0; k < model.natoms; ++k) {
        const auto atom = static_cast<std::size_t>(k);
        out.write(field_text(model.label[atom]));
        for (const float value :
             {model.x[atom], model.y[atom], model.z[atom], model.occupancy[atom]}) {
            out.put(' ');
            out.fixed(value, 0, 6);
        }
        out.put('\n');
    }
    out.write("Number of sections: ");
    out.integer(header.nxyzt[2], 0);
    out.write("\nEach section: ");
    out.integer(header.nxyzt[0], 0);
    out.write(" grid points across by ");
    out.integer(header.nxyzt[1], 0);
    out.write(" grid points down.\n");
    write_direction_lines(out, model, header);

    const int width = precision + 6;
    const std::int32_t across = header.nxyzt[0], down = header.nxyzt[1];
    for (std::size_t s = 0; s < sections.size(); ++s) {
        out.write("\nSection ");
        out.integer(static_cast<std::int64_t>(s), 0);
        out.put('\n');
        const float* value = sections[s].values.data();
        for (std::int32_t row = 0; row < down; ++row) {
            for (std::int32_t column = 0; column < across; ++column) {
                out.fixed(static_cast<double>(*value++) * scale, width, precision);
                out.put(' ');
            }
            out.put('\n');
        }
    }
    out.finish();
}

} // namespace peld
