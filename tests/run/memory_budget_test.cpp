// The memory that a run takes is what its files justify: its peak resident memory stays within
// 64 MiB, twice the bytes of the map file and twice the bytes of the output it writes, whatever
// the header claims. Each map here is a few hundred bytes whose header claims 10^4 to 10^9
// points along a row, a section, the sections or the cell, with few points or none behind
// them, and every output is made of it. A run ends with status 1 and its message, having left no
// file, or writes a small output that is right about what the map holds: as many values as its
// grid has points, and (in a copy of the map's grid) no more of them other than 0 than the
// operations make of the map's points.
#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

#include "model/little_endian.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace peld {
namespace {

constexpr long BUDGET_BASE_KIB = 64 * 1024;
constexpr std::uintmax_t SMALL_OUTPUT = 4 << 20; // what "small" means for an output written here

// Limits that keep a run gone wrong from filling the disk or the memory of the machine: files of
// 64 MiB at most, and 4 GiB of address space (none under the address sanitizer).
constexpr long FILE_LIMIT_KIB = 64 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr long MEMORY_LIMIT_KIB = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long MEMORY_LIMIT_KIB = 0;
#else
constexpr long MEMORY_LIMIT_KIB = 4 * 1024 * 1024;
#endif
#else
constexpr long MEMORY_LIMIT_KIB = 4 * 1024 * 1024;
#endif

// Words of record 2 (at record_size): nxyzi 0 to 2, nxyzo 3 to 5, nxyzt 6 to 8, msect 9, nrho 10.
constexpr std::size_t NXYZT = 6, NRHO = 10;

struct claim {
    std::string what;
    std::string map; // the file's bytes
    double held = 0; // the points that the file holds
};

// A map of the given points as the builder writes it (values 1, 2, ... so that none is 0), then
// header words overwritten with what the header claims.
std::string map_bytes(std::array<std::int32_t, 3> nxyzt, std::array<std::int32_t, 3> nxyzi,
                      std::int32_t msect,
                      const std::vector<std::pair<std::size_t, std::int64_t>>& claims,
                      std::int32_t nrho = -1) {
    test::map_spec layout;
    layout.record_size = 136;
    layout.junk = 0;
    layout.msect = msect;
    layout.nxyzi = nxyzi;
    layout.nxyzt = nxyzt;
    layout.nrho = nrho;
    const std::int64_t values = nrho >= 0 ? nrho : std::int64_t{nxyzt[0]} * nxyzt[1];
    for (std::int32_t k = 0; k < nxyzt[2]; ++k) {
        std::vector<float> section;
        for (std::int64_t i = 0; i < values; ++i)
            section.push_back(static_cast<float>(1 + k * values + i));
        layout.sections.push_back(section);
    }
    std::string bytes = test::build_map(layout);
    for (const auto& [at, value] : claims) {
        unsigned char four[4];
        encode_u32_le(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), four);
        bytes.replace(static_cast<std::size_t>(layout.record_size + 4 * at), 4,
                      reinterpret_cast<const char*>(four), 4);
    }
    return bytes;
}

std::vector<claim> claims_of(std::int64_t n) {
    const std::string of = " of " + std::to_string(n) + " points";
    const auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    return {
        // No section: the counts across and down and nrho are read, and nothing holds them.
        {"a row" + of + ", no section",
         map_bytes({2, 2, 0}, {4, 4, 4}, 3, {{NXYZT, n}, {NXYZT + 1, 1}, {NRHO, n}}), 0},
        {"a section" + of + ", no section",
         map_bytes({2, 2, 0}, {4, 4, 4}, 3, {{NXYZT, 1000}, {NXYZT + 1, n / 1000}, {NRHO, n}}), 0},
        {"a row of -" + std::to_string(n) + " x " + std::to_string(n) + " points, no section",
         map_bytes({2, 2, 0}, {4, 4, 4}, 3, {{NXYZT, -n}, {NXYZT + 1, n}}), 0},
        // A section of two values whose header claims the row, or nrho, or the sections.
        {"a row" + of + ", one section of 2",
         map_bytes({2, 1, 1}, {4, 4, 4}, 3, {{NXYZT, n}, {NRHO, n}}), 2},
        {"nrho" + of + ", one section of 4", map_bytes({2, 2, 1}, {4, 4, 4}, 3, {{NRHO, n}}), 4},
        {std::to_string(n) + " sections, 2 of them there",
         map_bytes({2, 2, 2}, {4, 4, 4}, 3, {{NXYZT + 2, n}}), 8},
        // Eight points in a cell whose divisions claim n points; with msect 1 the resampled
        // grid's steps pair the cell edge a with the divisions along b, n / 4 of them along x.
        {"a cell" + of + ", 8 points", map_bytes({2, 2, 2}, {i32(n / 100), 10, 10}, 3, {}), 8},
        {"a cell" + of + " along b, msect 1, 8 points", map_bytes({2, 2, 2}, {i32(n), 4, 4}, 1, {}),
         8},
        {"a cell" + of + ", no section", map_bytes({2, 2, 0}, {i32(n / 16), 4, 4}, 3, {}), 0},
    };
}

struct format_run {
    std::vector<std::string> options;
    std::string extension;
};

const format_run FORMATS[] = {
    {{"-ascii", "2", "1"}, ".txt"}, {{"-wingx"}, ".map"},
    {{"-march"}, ".fou"},           {{"-xd"}, ".grd"},
    {{"-ccp4"}, ".ccp4"},           {{"-ccp4", "-cell"}, ".ccp4"},
    {{"-cube"}, ".cube"},           {{"-cube", "-cell"}, ".cube"},
    {{"-peaks"}, ".pks"},           {{"-report"}, ".html"},
};

// The last line of a text: a run's fatal message comes after any warning.
std::string last_line(const std::string& text) {
    const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// The refusals that a claim of points the file does not hold may end with.
bool is_refusal(const std::string& err) {
    const std::string messages[] = {
        "Error reading Fourier map file; file is truncated.\n", "Error: cell grid is too large.\n",
        "Error: resampled grid is too large.\n",
        "A cube file needs at least 1 x 1 x 1 points.\n", // after "Bad nxyzt value: ..."
    };
    for (const std::string& m : messages)
        if (err.ends_with(m)) return true;
    // "Bad nxyzt value: ..." or "Bad nrho value: ...", then the least that it should be.
    if (last_line(err).starts_with("Should be at least ")) return true;
    return err.find("does not fit space group") != std::string::npos && last_line(err) == err;
}

// The values of a written grid: how many, and how many are not 0.
struct grid_values {
    double points = 0; // as the file's counts say
    std::int64_t values = 0, nonzero = 0;
};

std::optional<grid_values> values_of(const std::string& extension, const std::string& bytes) {
    grid_values g;
    std::istringstream in(bytes);
    std::string line;
    const auto count_numbers = [&](std::istream& rest) {
        std::string token;
        while (rest >> token) {
            ++g.values;
            if (std::stod(token) != 0.0) ++g.nonzero;
        }
    };
    if (extension == ".cube") {
        std::getline(in, line), std::getline(in, line);
        long atoms = 0;
        in >> atoms;
        std::getline(in, line);
        g.points = 1;
        for (int axis = 0; axis < 3; ++axis) {
            long n = 0;
            in >> n;
            g.points *= static_cast<double>(n);
            std::getline(in, line);
        }
        for (long a = 0; a < std::labs(atoms); ++a) std::getline(in, line);
        count_numbers(in);
        return g;
    }
    if (extension == ".ccp4") {
        if (bytes.size() < 1024) return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        g.points = 1;
        for (int axis = 0; axis < 3; ++axis)
            g.points *= static_cast<std::int32_t>(decode_u32_le(b + 4 * axis));
        const auto extended = static_cast<std::int32_t>(decode_u32_le(b + 92));
        for (std::size_t at = 1024 + static_cast<std::size_t>(extended); at + 4 <= bytes.size();
             at += 4) {
            ++g.values;
            if (std::bit_cast<float>(decode_u32_le(b + at)) != 0.0f) ++g.nonzero;
        }
        return g;
    }
    if (extension == ".fou") { // SIZE, then a BLOCK record and its count before each plane
        while (std::getline(in, line) && line != "SIZE ") {
        }
        g.points = 1;
        for (int axis = 0; axis < 3; ++axis) {
            long n = 0;
            in >> n;
            g.points *= static_cast<double>(std::max(n, 0L));
        }
        std::getline(in, line);
        while (std::getline(in, line) && line != "LIST5 ") {
            if (line == "BLOCK ") {
                std::getline(in, line);
                continue;
            }
            ++g.values;
            if (std::stod(line) != 0.0) ++g.nonzero;
        }
        return g;
    }
    if (extension == ".grd") {
        while (std::getline(in, line) && !line.starts_with("! Gridpoints")) {
        }
        g.points = 1;
        for (int axis = 0; axis < 3; ++axis) {
            long n = 0;
            in >> n;
            g.points *= static_cast<double>(std::max(n, 0L));
        }
        while (std::getline(in, line) && line != "! Values") {
        }
        count_numbers(in);
        return g;
    }
    return std::nullopt;
}

std::string experiment(const std::string& symbol) {
    std::vector<std::string> records =
        test::phase_records(1, "CLAIMS", {8, 8, 8, 90, 90, 90}, {{"O ", 0.1, 0.2, 0.3, 1.0, "O1"}});
    records.push_back("CRS1  SG SYM  " + symbol);
    return test::build_exp(records);
}

// Runs every format on the map and holds each run to the budget; `operations` is the number of
// the space group's operations, so that no more than operations x held values are other than 0.
void check_every_format(const claim& c, const std::string& exp, double operations) {
    for (const format_run& format : FORMATS) {
        std::vector<std::string> arguments = format.options;
        arguments.push_back("claim");
        std::string shown;
        for (const std::string& a : arguments) shown += a + ' ';
        SCOPED_TRACE(c.what + ": " + shown);

        test::temp_folder folder;
        test::write_file(folder.file("claim.fclc"), c.map);
        test::write_file(folder.file("claim.exp"), exp);
        const test::run_result run =
            test::run_binary_measured(folder.path(), arguments, FILE_LIMIT_KIB, MEMORY_LIMIT_KIB);
        const std::string output = folder.file("claim" + format.extension);
        const std::uintmax_t output_bytes =
            std::filesystem::exists(output) ? std::filesystem::file_size(output) : 0;

        const long budget = BUDGET_BASE_KIB + static_cast<long>((2 * c.map.size()) / 1024) +
                            static_cast<long>((2 * output_bytes) / 1024);
        ASSERT_GE(run.peak_kib, 0);
        EXPECT_LE(run.peak_kib, budget) << run.err;

        std::set<std::string> expected = {"claim.exp", "claim.fclc"};
        if (run.status == 0) expected.insert("claim" + format.extension);
        EXPECT_EQ(test::files_in(folder.path()), expected) << run.err;
        if (run.status == 1) {
            EXPECT_TRUE(is_refusal(run.err)) << run.err;
            EXPECT_EQ(run.out, "");
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        if (output_bytes > SMALL_OUTPUT) { // and then not read into memory
            ADD_FAILURE() << "an output of " << output_bytes << " bytes";
            continue;
        }
        const std::optional<grid_values> values =
            values_of(format.extension, test::read_file(output));
        if (!values) continue;
        EXPECT_EQ(static_cast<double>(values->values), values->points);
        // The resampled grids interpolate between the map's points; the others copy them.
        if (format.extension == ".cube" || format.extension == ".ccp4") {
            EXPECT_LE(static_cast<double>(values->nonzero), operations * c.held);
        }
    }
}

TEST(MemoryBudget, HeadersClaimingPointsTheFileDoesNotHold) {
    if (test::under_windows()) GTEST_SKIP() << "the peak memory is measured on POSIX systems";
    const std::string exp = experiment("P 1");
    for (std::int64_t n = 10000; n <= 1000000000; n *= 10)
        for (const claim& c : claims_of(n)) check_every_format(c, exp, 1);
}

// With 192 operations the eight points of a map may make a cell of up to 64 x 192 x 8 = 98304
// points: 24^3 = 13824 is written, 48^3 = 110592 and more are refused, as is any cell of a map
// without sections beyond 64 points.
TEST(MemoryBudget, WholeCellsOfAGroupOf192Operations) {
    if (test::under_windows()) GTEST_SKIP() << "the peak memory is measured on POSIX systems";
    const std::string exp = experiment("F m -3 m");
    for (const std::int32_t n : {24, 48, 200, 1000}) {
        const std::string of = std::to_string(n) + "^3";
        check_every_format(
            {"a cell of " + of + ", 8 points", map_bytes({2, 2, 2}, {n, n, n}, 3, {}), 8}, exp,
            192);
        check_every_format(
            {"a cell of " + of + ", no section", map_bytes({2, 2, 0}, {n, n, n}, 3, {}), 0}, exp,
            192);
    }
}

} // namespace
} // namespace peld
