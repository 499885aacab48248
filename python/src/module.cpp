// The Python module peld: the library's reader, crystal, grid functions and writers, bound as
// they are. Files are found and read by read_run_inputs and written by write_output_file, the
// functions a batch run uses, so every name tried, every rule and every byte is the program's.
// Faults become peld.Error with the program's message, warnings peld.Warning; nothing is printed.
#include "driver/command_line.hpp"
#include "driver/console.hpp"
#include "driver/file_lookup.hpp"
#include "driver/run_inputs.hpp"
#include "geometry/cell_expansion.hpp"
#include "geometry/cell_matrices.hpp"
#include "geometry/grid.hpp"
#include "geometry/peak_search.hpp"
#include "geometry/space_group.hpp"
#include "model/fatal.hpp"
#include "model/formats.hpp"
#include "model/warning_sink.hpp"
#include "text/number_text.hpp"
#include "text/utf8_text.hpp"
#include "writers/report/html_report.hpp"
#include "writers/report/view_3d.hpp"
#include "writers/write_output.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace py = pybind11;

namespace peld::python {

namespace {

// The exception and warning classes, made once when the module loads and kept for its lifetime.
PyObject* error_class = nullptr;
PyObject* warning_class = nullptr;
PyObject* atom_class = nullptr; // peld.Atom, a named tuple
PyObject* peak_class = nullptr; // peld.Peak, a named tuple

// A message without its final line end, as Python shows an exception's or a warning's text.
std::string without_line_end(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return std::string(text);
}

// A 32-bit real of the experiment file as the float of its shortest decimal, 4.9137f as 4.9137
// rather than 4.913700103759766: numpy.float32() of it is the library's value again.
double shortest_decimal(float value) {
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    if (printed.ec == std::errc{} &&
        std::from_chars(text, printed.ptr, shortest).ec == std::errc{} &&
        static_cast<float>(shortest) == value)
        return shortest;
    return value; // not finite
}

std::string without_trailing_blanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

// A text of the map or experiment file as a str: its letters where it is UTF-8, as the report
// shows it, and otherwise each byte as the Latin-1 letter it is, so that no header's bytes make
// an attribute raise.
py::str file_text(std::string_view text) {
    if (is_utf8(text)) return py::str(text.data(), text.size());
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

// A message as a str: the names in it are the file system's bytes, which os.fsdecode gives back
// (UTF-8, any other byte as a surrogate, as Python decodes file names); so is any other text of
// the files that it quotes.
py::str message_text(std::string_view text) {
    PyObject* decoded =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// A library call run without the GIL, with its warnings collected and given to Python as
// peld.Warning once the call is over, in the order the program prints them, before its fault if
// it has one. Any other exception is a fault too, with the text that the program prints for it.
template <typename function>
auto call_library(const function& body) {
    std::vector<std::string> warnings;
    const warning_sink sink = [&](std::string_view text) { warnings.emplace_back(text); };
    std::optional<fatal_error> fault;
    using result_type = decltype(body(sink));
    std::optional<std::conditional_t<std::is_void_v<result_type>, bool, result_type>> result;
    {
        py::gil_scoped_release unlocked;
        try {
            if constexpr (std::is_void_v<result_type>) {
                body(sink);
                result = true;
            } else {
                result = body(sink);
            }
        } catch (const fatal_error& error) {
            fault = error;
        } catch (...) {
            fault.emplace(message_stream::standard_error, unexpected_error_text());
        }
    }
    // (warnings.warn raises where the caller's filter makes warnings errors.)
    for (const std::string& text : warnings)
        py::module_::import("warnings")
            .attr("warn")(message_text(without_line_end(text)), py::handle(warning_class), 1);
    if (fault) throw *fault;
    if constexpr (!std::is_void_v<result_type>) return std::move(*result);
}

// A path as Python gives it: str, bytes or os.PathLike, in the file system's encoding.
std::string path_text(const py::object& path) {
    const py::module_ os = py::module_::import("os");
    return os.attr("fsencode")(path).cast<std::string>();
}

// The formats as Python names them: a format's batch spelling without its dash.
std::string python_name(const format_row& row) {
    return std::string(row.spellings[0].substr(1));
}

output_format format_named(const std::string& name) {
    for (const format_row& row : FORMATS)
        if (python_name(row) == name) return row.id;
    std::string known;
    for (const format_row& row : FORMATS) known += (known.empty() ? "" : ", ") + python_name(row);
    throw py::value_error("unknown format '" + name + "': one of " + known);
}

// The program's rule for -sigma, -npeaks and -levels, given the number Python holds.
template <typename number_type>
number_type checked_value(option_id option, const py::handle& value) {
    const auto number = value.cast<number_type>();
    if (const auto refusal = refused_value(option, static_cast<double>(number), true,
                                           py::str(value).cast<std::string>()))
        fail_on_stderr(*refusal);
    return number;
}

double peak_sigma(const py::handle& value) {
    return checked_value<double>(option_id::sigma, value);
}

std::int32_t peak_count(const py::handle& value) {
    return static_cast<std::int32_t>(checked_value<std::int64_t>(option_id::npeaks, value));
}

// A keyword's value as the number its row's setter takes: a flag True or False, the precision a
// whole number within its bounds (else ValueError), a count or a positive number by the program's
// rule (else peld.Error), the scale any number.
double keyword_value(const option_row& option, const py::handle& value) {
    switch (option.kind) {
    case option_kind::flag:
        return value.cast<bool>() ? 1.0 : 0.0;
    case option_kind::decimals: {
        const auto number = value.cast<std::int32_t>();
        if (!within_bounds(option, number))
            throw py::value_error(
                std::string(option.name) + " must be " + option_number_text(option.lowest) +
                " to " + option_number_text(option.highest) + ", not " + std::to_string(number));
        return number;
    }
    case option_kind::count:
        return static_cast<double>(checked_value<std::int64_t>(option.id, value));
    case option_kind::positive:
        return checked_value<double>(option.id, value);
    case option_kind::factor:
    case option_kind::whole:
    case option_kind::text:
        break;
    }
    return value.cast<double>();
}

// The options of Map.write: those of the option table that the writers take (a setter), each the
// command line's option of the same name, taken by the formats whose row of the format table lists
// it.
bool is_write_option(const option_row& option) {
    return option.set != nullptr || option.set_text != nullptr;
}

// Map.write's docstring, from the format table and the option table.
std::string write_docstring() {
    std::string text = "Writes the map to path in format, exactly as the program writes it.\n\n"
                       "format is one of";
    for (const format_row& row : FORMATS)
        text += std::string(&row == FORMATS.data() ? " \"" : ", \"") + python_name(row) + "\"";
    text += ". The options are the command line's:\n";
    for (const option_row& option : OPTIONS) {
        if (!is_write_option(option)) continue;
        text += "  " + std::string(option.name) + " (for";
        for (const format_row& row : FORMATS)
            if (row.takes.contains(option.id)) text += " \"" + python_name(row) + "\"";
        text +=
            "): " + std::string(option.doc) + " (default " + python_default_text(option) + ")\n";
    }
    return text + "A format given an option it does not take raises TypeError. The file is "
                  "written whole or not at all,\nand never over one of the map's input files; "
                  "a fault raises peld.Error.";
}

// The docstrings of Map.peaks and of read, with the map types of their table.
std::string peaks_docstring() {
    std::string difference;
    for (const map_type_row& row : MAP_TYPES)
        if (row.difference) difference += (difference.empty() ? "" : ", ") + std::string(row.name);
    return "The peaks of the map as the peak table lists them, a list of peld.Peak.\n\n"
           "At most npeaks maxima at least sigma sigmas above the mean, highest first, then, for "
           "a\ndifference map (" +
           difference +
           "), at most npeaks minima as far below it, deepest first; as the\n"
           "program's -sigma and -npeaks. Positions are refined between grid points; peaks that "
           "the space\ngroup relates are listed once. peld.Error for a bad cell or a bad value.";
}

std::string read_docstring() {
    return "Reads a GSAS Fourier map with the cell, space group and atoms of its phase, as a "
           "batch run does.\n\n"
           "expnam names the experiment; the map is found under its four names (run1.fclc, "
           "RUN1.FCLC,\nrun1.fcl, RUN1.FCL) and the experiment file as expnam.exp. map_type is "
           "one of\n" +
           map_type_names() +
           " in any case; when None, the type that the extension of expnam names\n"
           "(its three-letter form too), else FCLC. phase=N takes phase N of the experiment "
           "file, as\n-phase N does; otherwise the phase named by the map (in any case), "
           "otherwise the first. The\nwarnings of a -ccp4 run of the same files (a missing "
           "experiment file, no phase named by the map,\na space group it cannot understand) "
           "are given once, as peld.Warning; a fault that ends such a\nrun raises peld.Error "
           "with its message.";
}

// What Map.write passes to the writer: the defaults of the option table, and each option given.
// `call` names the method in the TypeError of an option the format does not take (write()'s
// names the format too).
writer_options options_for(output_format format, const py::kwargs& given, std::string call = "") {
    if (call.empty()) call = "write() format '" + python_name(format_info(format)) + "'";
    writer_options options;
    for (const auto& [key, value] : given) {
        const auto name = key.cast<std::string>();
        const option_row* option = nullptr;
        for (const option_row& row : OPTIONS)
            if (is_write_option(row) && name == row.name) option = &row;
        if (!option || !takes_option(format, option->id))
            throw py::type_error(call + " takes no option '" + name + "'");
        if (option->set_text)
            option->set_text(options, value.cast<std::string>());
        else
            option->set(options, keyword_value(*option, value));
    }
    return options;
}

// Map.cell: (a, b, c, alpha, beta, gamma).
py::tuple cell_tuple(const unit_cell& c) {
    return py::make_tuple(shortest_decimal(c.a), shortest_decimal(c.b), shortest_decimal(c.c),
                          shortest_decimal(c.alpha), shortest_decimal(c.beta),
                          shortest_decimal(c.gamma));
}

// A map and the crystal read with it, shared by the Map and by the arrays it gives out.
class map_object {
  public:
    explicit map_object(run_inputs inputs)
        : inputs_(std::make_shared<const run_inputs>(std::move(inputs))) {}

    const run_inputs& inputs() const { return *inputs_; }
    const map_header& header() const { return inputs_->map.header; }
    const crystal_model& crystal() const { return inputs_->crystal.crystal; }

    // The cell axis that grid direction d follows.
    std::size_t axis(std::size_t d) const { return header().axes.of_direction[d]; }

    // Per cell axis a, b, c, the header's per-direction values.
    py::tuple by_cell_axis(const std::array<std::int32_t, 3>& values) const {
        std::array<std::int32_t, 3> result{};
        for (std::size_t d = 0; d < 3; ++d) result[axis(d)] = values[d];
        return py::make_tuple(result[0], result[1], result[2]);
    }

    // Every stored value as a read-only float32 view indexed [a, b, c]: along grid direction d
    // the step is one value across, a row (nxyzt[0] values) down, nrho values from section to
    // section. The block of values is kept alive by the view itself.
    py::array array() const {
        const map_header& h = header();
        const std::array<py::ssize_t, 3> step = {1, static_cast<py::ssize_t>(h.nxyzt[0]),
                                                 static_cast<py::ssize_t>(h.nrho)};
        std::vector<py::ssize_t> shape(3), strides(3);
        // Without sections the counts across and down may be anything, even negative.
        for (std::size_t d = 0; d < 3; ++d) {
            shape[axis(d)] = h.nxyzt[d] > 0 ? h.nxyzt[d] : 0;
            strides[axis(d)] = static_cast<py::ssize_t>(sizeof(float)) * step[d];
        }
        const float* first =
            contiguous_values(inputs_->map, static_cast<std::size_t>(h.nrho > 0 ? h.nrho : 0));
        py::array view;
        if (inputs_->map.sections.empty()) {
            view = py::array(py::dtype::of<float>(), shape, strides);
        } else if (first == nullptr) {
            throw std::logic_error("the map's sections are not one block"); // the reader's are
        } else {
            auto* owner = new std::shared_ptr<const value_block>(values_block(inputs_->map));
            const py::capsule base(owner, [](void* held) {
                delete static_cast<std::shared_ptr<const value_block>*>(held);
            });
            view = py::array(py::dtype::of<float>(), shape, strides, first, base);
        }
        view.attr("setflags")(py::arg("write") = false);
        return view;
    }

    py::array_t<double>
    interpolate(const py::array_t<double, py::array::c_style | py::array::forcecast>& frac) const {
        if (frac.ndim() != 2 || frac.shape(1) != 3)
            throw py::value_error("interpolate() takes an (N, 3) array of fractional coordinates");
        const auto count = frac.shape(0);
        py::array_t<double> result(count);
        const double* in = frac.data();
        double* out = result.mutable_data();
        const map_grid grid = grid_of(header());
        const std::vector<map_section>& sections = inputs_->map.sections;
        {
            py::gil_scoped_release unlocked;
            for (py::ssize_t n = 0; n < count; ++n)
                out[n] = interpolate_fractional(
                    grid, sections, fractional{{in[3 * n], in[3 * n + 1], in[3 * n + 2]}});
        }
        return result;
    }

    py::array_t<double> orthogonalization() const {
        const unit_cell cell = crystal().cell;
        const cell_matrices matrices =
            call_library([&](const warning_sink&) { return build_cell_matrices(cell); });
        py::array_t<double> result({3, 3});
        auto m = result.mutable_unchecked<2>();
        for (py::ssize_t r = 0; r < 3; ++r)
            for (py::ssize_t c = 0; c < 3; ++c)
                m(r, c) = matrices.to_cartesian[static_cast<std::size_t>(3 * r + c)];
        result.attr("setflags")(py::arg("write") = false);
        return result;
    }

    py::dict statistics() const {
        const fourier_map& map = inputs_->map;
        const map_statistics s =
            call_library([&](const warning_sink&) { return statistics_of(map); });
        py::dict result;
        result["count"] = s.count;
        result["min"] = s.minimum;
        result["max"] = s.maximum;
        result["mean"] = s.mean;
        result["rms"] = s.rms;
        return result;
    }

    py::list peaks(const py::object& sigma, const py::object& npeaks) const {
        peak_options options;
        options.sigma = peak_sigma(sigma);
        options.npeaks = peak_count(npeaks);
        const std::shared_ptr<const run_inputs> inputs = inputs_;
        const std::vector<map_peak> found = call_library([&](const warning_sink&) {
            const crystal_model& crystal = inputs->crystal.crystal;
            return find_peaks(inputs->map, crystal, build_cell_matrices(crystal.cell),
                              crystal.symmetry.operations, options);
        });
        py::list result;
        const py::handle make(peak_class);
        for (const map_peak& p : found) {
            const auto triple = [](const std::array<double, 3>& v) {
                return py::make_tuple(v[0], v[1], v[2]);
            };
            result.append(make(
                p.number, p.sign == peak_sign::maximum ? "+" : "-", p.height, p.sigmas,
                triple(p.frac), triple(p.cart), file_text(p.atom ? p.atom->label : std::string()),
                p.atom ? py::object(py::float_(p.atom->distance)) : py::none(), p.multiplicity));
        }
        return result;
    }

    void write(const py::object& path, const std::string& format_name,
               const py::kwargs& given) const {
        const output_format format = format_named(format_name);
        const writer_options options = options_for(format, given);
        const std::string name = path_text(path);
        const std::shared_ptr<const run_inputs> inputs = inputs_;
        call_library([&](const warning_sink& warn) {
            writer_options with_warnings = options;
            with_warnings.warn = warn;
            write_output_file(name, format, *inputs, with_warnings);
        });
    }

    // The report as the file would hold it, or its first part (the summary and the histogram).
    py::object report(const writer_options& given, bool summary_only) const {
        const std::shared_ptr<const run_inputs> inputs = inputs_;
        const std::string bytes = call_library([&](const warning_sink& warn) {
            writer_options options = given;
            options.warn = warn;
            describe_inputs(options, *inputs);
            string_sink sink;
            output_stream out(sink, inputs->map_file);
            const crystal_model& crystal = inputs->crystal.crystal;
            if (summary_only)
                write_html_report_summary(out, inputs->map, crystal,
                                          build_cell_matrices(crystal.cell),
                                          report_options_of(options));
            else
                write_output(out, output_format::report, inputs->map, crystal, options);
            out.finish();
            return std::move(sink.bytes);
        });
        // A name that is not UTF-8 keeps its bytes: str.encode("utf-8", "surrogateescape").
        PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<py::ssize_t>(bytes.size()),
                                              "surrogateescape");
        if (text == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(text);
    }

    py::object report_html(const py::kwargs& given) const {
        return report(options_for(output_format::report, given, "report_html()"), false);
    }

    // Jupyter's view of the map; None (the text repr instead) for a map that has no report, as
    // one without a cell.
    py::object repr_html() const {
        try {
            return report(options_for(output_format::report, py::kwargs()), true);
        } catch (const fatal_error&) {
            return py::none();
        }
    }

    // The report's 3D view as a page of its own, at `level` sigmas.
    py::object view_3d(double level) const {
        if (!(level >= LOWEST_VIEW_LEVEL && level <= HIGHEST_VIEW_LEVEL))
            throw py::value_error("level must be 0.5 to 10, not " + shortest_text(level));
        const std::shared_ptr<const run_inputs> inputs = inputs_;
        const std::string bytes = call_library([&](const warning_sink&) {
            string_sink sink;
            output_stream out(sink, inputs->map_file);
            const crystal_model& crystal = inputs->crystal.crystal;
            write_view_3d_page(out, inputs->map, crystal, build_cell_matrices(crystal.cell), level);
            out.finish();
            return std::move(sink.bytes);
        });
        PyObject* page = PyUnicode_DecodeUTF8(bytes.data(), static_cast<py::ssize_t>(bytes.size()),
                                              "surrogateescape");
        if (page == nullptr) throw py::error_already_set();
        return py::module_::import("peld._view")
            .attr("View3D")(py::reinterpret_steal<py::object>(page));
    }

    py::object to_gemmi(bool cell) const {
        py::module_ gemmi;
        try {
            gemmi = py::module_::import("gemmi");
        } catch (py::error_already_set& missing) {
            if (!missing.matches(PyExc_ImportError)) throw;
            throw fatal_error{message_stream::standard_error,
                              "Map.to_gemmi() needs the module gemmi: apt-get install "
                              "python3-gemmi, or pip install gemmi.\n"};
        }
        // A gemmi grid is one period of the cell: the map's own points are placed in it (NaN
        // where the map has none, as gemmi's own setup of a map leaves them), or with `cell` the
        // period is filled by the space group as -cell fills it.
        const std::shared_ptr<const run_inputs> inputs = inputs_;
        auto whole = std::make_unique<expanded_cell>(call_library([&](const warning_sink& warn) {
            if (!cell)
                return expand_cell(inputs->map.header, inputs->map.sections, space_group_setting{},
                                   std::numeric_limits<float>::quiet_NaN());
            expanded_cell expanded = expand_cell(inputs->map.header, inputs->map.sections,
                                                 inputs->crystal.crystal.symmetry);
            if (expanded.outside > 0)
                warn(cell_points_outside(expanded.outside,
                                         static_cast<std::int64_t>(expanded.values.size())));
            return expanded;
        }));
        // Indexed [a, b, c] as Map.array is: along grid direction d the step is one value
        // across, a row down, a plane of the period from section to section.
        const std::array<py::ssize_t, 3> step = {1, static_cast<py::ssize_t>(whole->size[0]),
                                                 static_cast<py::ssize_t>(whole->size[0]) *
                                                     whole->size[1]};
        std::vector<py::ssize_t> shape(3), strides(3);
        for (std::size_t d = 0; d < 3; ++d) {
            shape[axis(d)] = whole->size[d];
            strides[axis(d)] = static_cast<py::ssize_t>(sizeof(float)) * step[d];
        }
        const float* first = whole->values.data();
        const py::capsule base(whole.release(),
                               [](void* held) { delete static_cast<expanded_cell*>(held); });
        const py::array values(py::dtype::of<float>(), shape, strides, first, base);
        const py::object unit_cell = gemmi.attr("UnitCell")(*cell_tuple(crystal().cell));
        // gemmi's setting of the operations that the CCP4 header lists; a setting that gemmi's
        // tables do not hold is P 1 there, as the header's space group number says.
        const std::string& name = crystal().symmetry.name;
        py::object group = gemmi.attr("find_spacegroup_by_name")(name.empty() ? "P 1" : name);
        if (group.is_none()) group = gemmi.attr("find_spacegroup_by_name")("P 1");
        return gemmi.attr("FloatGrid")(values, unit_cell, group);
    }

  private:
    std::shared_ptr<const run_inputs> inputs_;
};

map_object read_map(const py::object& expnam, const std::optional<std::string>& type_name,
                    std::optional<std::int32_t> phase) {
    const std::string name = path_text(expnam);
    run_settings settings;
    settings.batch = true;
    settings.phase = phase;
    if (type_name) {
        const auto type = map_type_of_any_case(*type_name);
        if (!type)
            throw py::value_error("unknown map type '" + *type_name + "': one of " +
                                  map_type_names());
        settings.map_type = *type;
    } else {
        settings.map_type = map_type_of_extension(name).value_or(map_type::fclc);
    }
    settings.expnam = normalise_expnam(name);
    // Read as a -ccp4 run reads, with the phase's space group (and its warning), so that the
    // Map has its symmetry for every format; its sections are held, for the array and for
    // writing it in any format.
    settings.output = output_format::ccp4;
    return call_library([&](const warning_sink& warn) {
        // A batch run asks nothing and reports nothing; the console is there for the signature.
        std::istringstream no_input;
        std::ostream no_output(nullptr);
        console con(no_input, no_output);
        return map_object(read_run_inputs(settings, con, warn, map_holding::whole));
    });
}

} // namespace

} // namespace peld::python

PYBIND11_MODULE(_peld, m) {
    using namespace peld;
    using namespace peld::python;
    m.doc() = "The compiled part of the peld package; import peld instead.";
    m.attr("__version__") = PELD_VERSION;

    error_class = PyErr_NewExceptionWithDoc(
        "peld.Error",
        "A fault that ends a run of peld with exit status 1; str() is the program's message.",
        PyExc_RuntimeError, nullptr);
    warning_class = PyErr_NewExceptionWithDoc(
        "peld.Warning", "A warning that peld prints; the text is the program's.", PyExc_UserWarning,
        nullptr);
    m.attr("Error") = py::handle(error_class);
    m.attr("Warning") = py::handle(warning_class);
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const fatal_error& fault) {
            PyErr_SetObject(error_class, message_text(without_line_end(fault.text)).ptr());
        }
    });

    const py::object namedtuple = py::module_::import("collections").attr("namedtuple");
    py::object atom =
        namedtuple("Atom", std::vector<std::string>{"label", "element", "x", "y", "z", "occupancy"},
                   py::arg("module") = "peld");
    atom.attr("__doc__") = "An atom of the map's phase as the experiment file gives it: label and "
                           "element (trailing blanks removed), fractional x, y, z, occupancy.";
    m.attr("Atom") = atom;
    atom_class = atom.release().ptr(); // held for the module's lifetime

    py::object peak =
        namedtuple("Peak",
                   std::vector<std::string>{"number", "sign", "height", "sigmas", "frac", "cart",
                                            "atom", "distance", "multiplicity"},
                   py::arg("module") = "peld");
    peak.attr("__doc__") =
        "A peak (sign \"+\") or hole (\"-\") of the map, a row of the peak table: number, sign, "
        "height (refined density), sigmas ((height - mean) / rms), frac (x, y, z), cart (x, y, z "
        "in Angstrom), atom (the nearest atom's label, \"\" without atoms), distance (Angstrom "
        "to it, None without atoms), multiplicity (equivalent positions in the cell).";
    m.attr("Peak") = peak;
    peak_class = peak.release().ptr();

    static const std::string write_doc = write_docstring();
    static const std::string peaks_doc = peaks_docstring();
    static const std::string read_doc = read_docstring();
    py::class_<map_object> map_class(
        m, "Map",
        R"(A GSAS Fourier map with the cell, space group and atoms of its phase.

Made by peld.read(). Every attribute is read-only.)");
    map_class.attr("__module__") = "peld";
    map_class
        .def_property_readonly(
            "type", [](const map_object& self) { return self.header().maptyp; },
            "The map type: DELF, FOBS, FCLC, NFDF, PTSN or DPTS.")
        .def_property_readonly(
            "title",
            [](const map_object& self) {
                return file_text(without_trailing_blanks(self.header().title));
            },
            "The map's title, trailing blanks removed.")
        .def_property_readonly(
            "phase_name",
            [](const map_object& self) {
                return file_text(without_trailing_blanks(self.header().phase));
            },
            "The map's phase name, trailing blanks removed.")
        .def_property_readonly(
            "cell", [](const map_object& self) { return cell_tuple(self.crystal().cell); },
            "(a, b, c, alpha, beta, gamma) in Angstrom and degrees, from the experiment file's "
            "phase; zeros without an experiment file. Each is the shortest decimal of the 32-bit "
            "real the writers use, so numpy.float32() gives that real.")
        .def_property_readonly(
            "space_group",
            [](const map_object& self) { return file_text(self.crystal().symmetry.symbol); },
            "The space group's symbol as the experiment file writes it; \"P 1\" without one.")
        .def_property_readonly(
            "space_group_number",
            [](const map_object& self) { return self.crystal().symmetry.number; },
            "The space group's number in the International Tables, 1 to 230.")
        .def_property_readonly(
            "operations",
            [](const map_object& self) {
                std::vector<std::string> operations;
                for (const symmetry_op& op : self.crystal().symmetry.operations)
                    operations.push_back(ccp4_triplet(op));
                return operations;
            },
            "The symmetry operations, centring included, as the CCP4 writer writes them "
            "(\"-Y,X-Y,Z+1/3\"), the identity first.")
        .def_property_readonly(
            "atoms",
            [](const map_object& self) {
                py::list atoms;
                const py::handle make(atom_class);
                for (const atom_record& a : self.crystal().atoms)
                    atoms.append(make(file_text(without_trailing_blanks(c_text(a.label))),
                                      file_text(without_trailing_blanks(c_text(a.element))),
                                      shortest_decimal(a.x), shortest_decimal(a.y),
                                      shortest_decimal(a.z), shortest_decimal(a.occupancy)));
                return atoms;
            },
            "The atoms of the phase, a list of peld.Atom.")
        .def_property_readonly(
            "grid", [](const map_object& self) { return self.by_cell_axis(self.header().nxyzi); },
            "The divisions of the cell edges a, b, c.")
        .def_property_readonly(
            "origin", [](const map_object& self) { return self.by_cell_axis(self.header().nxyzo); },
            "The grid indices along a, b, c of the map's first point.")
        .def_property_readonly("orthogonalization", &map_object::orthogonalization,
                               "The 3 x 3 matrix from fractional to Cartesian coordinates "
                               "(Angstrom) that the writers use; peld.Error for a bad cell.")
        .def_property_readonly(
            "array", &map_object::array,
            R"(The density as a read-only float32 array indexed [i, j, k] along a, b, c.

array[i, j, k] is the value at grid point origin + (i, j, k), whatever the section order of
the file. It is a view of the map's own values (no copy), valid for as long as it is held.)")
        .def("interpolate", &map_object::interpolate, py::arg("frac"),
             R"(The density at fractional coordinates by trilinear interpolation.

frac is an (N, 3) array of fractional coordinates x, y, z; the result an (N,) float64
array, 0 outside the map, as the resampling writers compute it (without a Cartesian step).)")
        .def("statistics", &map_object::statistics,
             R"(The statistics of the map's distinct grid points, as the peak table gives them.

A dict: count (points; a plane that repeats the first one a cell further on counts once), min,
max, mean and rms (the root-mean-square deviation from the mean, the map's sigma).)")
        .def("peaks", &map_object::peaks, py::arg("sigma") = DEFAULT_PEAK_SIGMA,
             py::arg("npeaks") = DEFAULT_PEAK_COUNT, peaks_doc.c_str())
        .def("write", &map_object::write, py::arg("path"), py::arg("format"), write_doc.c_str())
        .def("to_gemmi", &map_object::to_gemmi, py::arg("cell") = false,
             R"(The map as a gemmi.FloatGrid, indexed [i, j, k] along a, b, c.

One period of the cell, as gemmi's grids are: the map's own points (the values of Map.array)
placed where they lie in it and NaN where the map has no point, so that gemmi's symmetry
functions can fill the rest; or with cell=True the period filled by symmetry as -cell fills it
(points no image reaches are 0, with the program's warning). The unit cell and the space group are set: gemmi's setting of the
operations that the CCP4 map lists. gemmi is imported here; without it, peld.Error.)")
        .def("report_html", &map_object::report_html,
             R"(The map report as a string, the bytes Map.write(path, "report", **options) writes.

The options are write()'s for "report": sigma, npeaks, levels, view_3d.)")
        .def("view_3d", &map_object::view_3d, py::arg("level") = DEFAULT_VIEW_LEVEL,
             R"(The report's 3D view alone, for a notebook: a peld.View3D.

The whole cell filled by symmetry as isosurfaces at the mean + level sigma (blue) and, for a
difference map, the mean - level sigma (red), with the atoms of the cell and its edges, drawn by
3Dmol.js inside the page; level is 0.5 to 10, as the view's slider. Its _repr_html_ is the page
in an <iframe srcdoc>, which Jupyter and VS Code show without a trusted notebook.)")
        .def("_repr_html_", &map_object::repr_html,
             "The report's summary and histogram, for Jupyter; None for a map without a report.")
        .def("__repr__", [](const map_object& self) {
            const map_header& h = self.header();
            // The name as Python gave it: the bytes it was read under, as os.fsdecode reads them.
            const py::object name =
                py::module_::import("os").attr("fsdecode")(py::bytes(self.inputs().map_file));
            return py::str("<peld.Map {} of {}, {} x {} x {} points>")
                .format(h.maptyp, name, h.nxyzt[0], h.nxyzt[1], h.nxyzt[2]);
        });

    m.def("read", &read_map, py::arg("expnam"), py::arg("map_type") = py::none(),
          py::arg("phase") = py::none(), read_doc.c_str());
}
