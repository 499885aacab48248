// The experiment-file reader on arbitrary bytes. The first byte chooses the mode (odd:
// interactive, even: batch); the rest is the file, then, after the separator, what is typed at the
// phase question. The space group of each phase is read and resolved too, as the outputs that
// carry symmetry do it, and must be a group.
#include "driver/console.hpp"
#include "driver/crystal_choice.hpp"
#include "fuzz_input.hpp"
#include "geometry/space_group.hpp"
#include "input/experiment_file.hpp"
#include "input/space_group_record.hpp"
#include "model/fatal.hpp"
#include "private_folder.hpp" // require_same

#include <algorithm>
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

[[noreturn]] void not_a_group(const space_group_setting& group, const char* why) {
    std::fprintf(stderr, "peld fuzz: the operations of %s are not a space group: %s\n",
                 group.symbol.c_str(), why);
    std::abort();
}

// x -> a (b x): rotations multiplied, translations reduced to [0, 24).
symmetry_op product(const symmetry_op& a, const symmetry_op& b) {
    symmetry_op ab;
    for (std::size_t i = 0; i < 3; ++i) {
        int t = a.tran[i];
        for (std::size_t j = 0; j < 3; ++j) {
            t += a.rot[i][j] * b.tran[j];
            for (std::size_t k = 0; k < 3; ++k) ab.rot[i][k] += a.rot[i][j] * b.rot[j][k];
        }
        ab.tran[i] = ((t % SYMMETRY_DENOMINATOR) + SYMMETRY_DENOMINATOR) % SYMMETRY_DENOMINATOR;
    }
    return ab;
}

// An operation as one number, for a sorted list: rotation elements from -8 to 7 and
// translations from 0 to 31 each keep their own bits.
std::uint64_t key_of(const symmetry_op& op) {
    std::uint64_t key = 0;
    for (const auto& row : op.rot)
        for (const int element : row)
            key = key << 4 | static_cast<std::uint64_t>((element + 8) & 15);
    for (const int t : op.tran) key = key << 5 | static_cast<std::uint64_t>(t & 31);
    return key;
}

// The identity first, every operation once, translations in [0, 24), and closed under products.
void check_group(const space_group_setting& group) {
    const std::vector<symmetry_op>& ops = group.operations;
    if (ops.empty() || ops.front() != IDENTITY_OP) not_a_group(group, "no identity first");
    if (ops.size() > 192) not_a_group(group, "more than 192 operations");
    std::vector<std::uint64_t> keys;
    for (const symmetry_op& op : ops) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (op.tran[i] < 0 || op.tran[i] >= SYMMETRY_DENOMINATOR)
                not_a_group(group, "a translation outside [0, 1)");
            for (std::size_t j = 0; j < 3; ++j)
                if (op.rot[i][j] < -1 || op.rot[i][j] > 1)
                    not_a_group(group, "a rotation element other than -1, 0 or 1");
        }
        keys.push_back(key_of(op));
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        not_a_group(group, "an operation twice");
    for (const symmetry_op& a : ops)
        for (const symmetry_op& b : ops)
            if (!std::binary_search(keys.begin(), keys.end(), key_of(product(a, b))))
                not_a_group(group, "a product outside");
}

// The space group of the phase numbered `number`, as a CCP4 map would carry it.
void describe_group(std::ostream& told, std::stringbuf& bytes, std::optional<int> number) {
    told << "\ngroup: ";
    if (!number || bytes.pubseekpos(0, std::ios::in) != std::streampos(0)) {
        told << "no phase number";
        return;
    }
    const std::optional<std::string> symbol = read_space_group_symbol(bytes, *number);
    if (!symbol) {
        told << "no record";
        return;
    }
    const std::optional<space_group_setting> group = find_space_group(*symbol);
    if (!group) {
        told << space_group_not_recognised(*symbol);
        return;
    }
    check_group(*group);
    told << group->name << ' ' << group->number << ' ' << group->ccp4;
    for (const symmetry_op& op : group->operations) told << ' ' << ccp4_triplet(op);
}

// Everything the reader told and the model it filled.
std::string read_once(bool batch, std::string_view file, std::string_view typed) {
    std::stringbuf bytes{std::string(file), std::ios::in};
    std::istringstream in{std::string(typed)};
    std::ostringstream told;
    console con(in, told);
    try {
        std::vector<exp_phase> phases = read_exp_phases(bytes);
        std::vector<std::optional<int>> numbers;
        for (const exp_phase& phase : phases) numbers.push_back(phase.phase_number);
        describe(told, choose_phase(std::move(phases), batch, {}, con));
        for (const std::optional<int>& number : numbers) describe_group(told, bytes, number);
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
