// The experiment-file reader on arbitrary bytes. The first byte chooses the mode (odd:
// interactive, even: batch); the rest is the file, then, after the separator, what is typed at the
// phase question.
#include "driver/console.hpp"
#include "fatal.hpp"
#include "fuzz_input.hpp"
#include "input/crystal_model.hpp"
#include "input/experiment_file.hpp"
#include "private_folder.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace peld;

void describe(std::ostream& told, const crystal_model& model) {
    // The writers index the atom table up to natoms.
    if (model.natoms > MAXATOMS) {
        std::fprintf(stderr, "peld fuzz: the reader gave %d atoms\n", model.natoms);
        std::abort();
    }
    told << "\ncell";
    for (const float value : {model.a, model.b, model.c, model.alpha, model.beta, model.gamma})
        told << ' ' << value;
    told << "\natoms " << model.natoms << '\n';
    for (std::int32_t k = 0; k < model.natoms; ++k) {
        const auto atom = static_cast<std::size_t>(k);
        told << field_text(model.element[atom]) << '|' << field_text(model.label[atom]) << '|'
             << model.x[atom] << ' ' << model.y[atom] << ' ' << model.z[atom] << ' '
             << model.occupancy[atom] << '\n';
    }
}

// Everything the reader told and the model it filled.
std::string read_once(bool batch, std::string_view file, std::string_view typed) {
    fuzz::private_folder& folder = fuzz::the_private_folder();
    folder.empty();
    folder.write("fz.exp", file);
    std::istringstream in{std::string(typed)};
    std::ostringstream told;
    console con(in, told);
    const auto model = std::make_unique<crystal_model>();
    try {
        read_experiment_file(folder.file("fz"), *model, batch, con);
        describe(told, *model);
    } catch (const fatal_error& fault) {
        told << "\nfatal on " << static_cast<int>(fault.stream) << ": " << fault.text;
    }
    folder.empty();
    return told.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool batch = (data[0] & 1) == 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto parts = fuzz::split_parts(rest, 2);
    fuzz::require_same(read_once(batch, parts[0], parts[1]), read_once(batch, parts[0], parts[1]),
                       "what the experiment-file reader read");
    return 0;
}
