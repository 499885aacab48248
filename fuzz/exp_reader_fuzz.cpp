// The experiment-file reader on arbitrary bytes. The first byte chooses the mode (odd:
// interactive, even: batch); the rest is the file, then, after the separator, what is typed at the
// phase question.
#include "driver/console.hpp"
#include "driver/crystal_choice.hpp"
#include "fatal.hpp"
#include "fuzz_input.hpp"
#include "input/experiment_file.hpp"
#include "private_folder.hpp" // require_same

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace peld;

void describe(std::ostream& told, const crystal_model& model) {
    // The writers list the atoms as the count says.
    const std::size_t listed = model.natoms > 0 ? static_cast<std::size_t>(model.natoms) : 0;
    if (model.natoms > MAXATOMS || model.atoms.size() != listed) {
        std::fprintf(stderr, "peld fuzz: the reader gave %d atoms in a list of %zu\n", model.natoms,
                     model.atoms.size());
        std::abort();
    }
    const unit_cell& c = model.cell;
    told << "\ncell";
    for (const float value : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}) told << ' ' << value;
    told << "\natoms " << model.natoms << '\n';
    for (const atom_record& atom : model.atoms)
        told << c_text(atom.element) << '|' << c_text(atom.label) << '|' << atom.x << ' ' << atom.y
             << ' ' << atom.z << ' ' << atom.occupancy << '\n';
}

// Everything the reader told and the model it filled.
std::string read_once(bool batch, std::string_view file, std::string_view typed) {
    std::stringbuf bytes{std::string(file), std::ios::in};
    std::istringstream in{std::string(typed)};
    std::ostringstream told;
    console con(in, told);
    try {
        describe(told, choose_phase(read_exp_phases(bytes), batch, {}, con));
    } catch (const fatal_error& fault) {
        told << "\nfatal on " << static_cast<int>(fault.stream) << ": " << fault.text;
    }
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
