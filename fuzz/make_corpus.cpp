// Writes the seed corpus of the fuzz targets: make_fuzz_corpus <folder> fills <folder>/map_reader,
// <folder>/exp_reader and <folder>/whole_run. The seeds are small valid maps and experiment files
// from the test builders, and a few broken ones, so that the fuzzers start from every layout and
// every branch of a run. fuzz/corpus in the repository is what this program writes.
#include "exp_builder.hpp"
#include "fuzz_input.hpp"
#include "map_builder.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace peld;
using test::exp_atom;
using test::map_spec;

std::filesystem::path corpus;

void seed(const char* target, const char* name, const std::string& bytes) {
    const auto folder = corpus / target;
    std::filesystem::create_directories(folder);
    test::write_file((folder / name).string(), bytes);
}

map_spec small_map(std::array<std::int32_t, 3> nxyzt, std::int32_t msect,
                   std::int64_t record_size) {
    map_spec source = test::numbered_map(nxyzt, msect, record_size);
    source.phase = "quartz";
    source.title = "seed map";
    source.nxyzi = {4, 4, 4};
    return source;
}

const std::array<double, 6> QUARTZ_CELL = {4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0};
const std::vector<exp_atom> QUARTZ_ATOMS = {
    {"SI", 0.4697, 0.0, 0.0, 1.0, "Si1", 3},
    {"O ", 0.4135, 0.2669, 0.1191, 1.0, "O1", 6},
};

std::vector<std::string> with_header(std::vector<std::string> records) {
    records.insert(records.begin(), {"     VERSION   1   seed", "DESCR    seed experiment",
                                     "EXPR  NPHAS    1    0    0    0    0    0    0    0    0"});
    return records;
}

std::vector<std::string> concatenated(const std::vector<std::vector<std::string>>& lists) {
    std::vector<std::string> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void map_reader_seeds() {
    seed("map_reader", "record_136", test::build_map(small_map({2, 2, 2}, 3, 136)));
    seed("map_reader", "msect_1_record_256", test::build_map(small_map({3, 2, 2}, 1, 256)));
    seed("map_reader", "msect_2_record_140", test::build_map(small_map({2, 3, 1}, 2, 140)));
    // 68 values and the trailer fill exactly two records, so the section takes three.
    seed("map_reader", "two_records_exactly", test::build_map(small_map({17, 4, 1}, 3, 140)));
    seed("map_reader", "no_sections", test::build_map(small_map({2, 2, 0}, 3, 136)));

    map_spec longer = small_map({2, 2, 0}, 3, 136);
    longer.nrho = 6;
    longer.sections = {{1, 2, 3, 4, 5, 6}};
    longer.nxyzt[2] = 1;
    seed("map_reader", "nrho_beyond_grid", test::build_map(longer));

    map_spec lower = small_map({2, 2, 1}, 3, 136);
    lower.maptyp = "fclc";
    seed("map_reader", "lower_case_type", test::build_map(lower));

    map_spec swapped = small_map({2, 2, 1}, 3, 136);
    swapped.msect = 1 << 24;
    seed("map_reader", "other_byte_order", test::build_map(swapped));

    const std::string whole = test::build_map(small_map({2, 2, 2}, 3, 136));
    seed("map_reader", "record_1_only", whole.substr(0, 136));
    seed("map_reader", "cut_in_a_section", whole.substr(0, 136 * 3 + 6));
}

void exp_reader_seeds() {
    const auto one = test::phase_records(1, "quartz", QUARTZ_CELL, QUARTZ_ATOMS);
    const auto two = test::phase_records(2, "cubic", {10, 10, 10, 90, 90, 90},
                                         {{"C ", 0.5, 0.5, 0.5, 0.5, "C1"}});
    const auto three = test::phase_records(3, "empty", {5, 6, 7, 80, 85, 95}, {});
    const auto typed = [](const char* mode, const std::string& file, const char* answers) {
        return mode + fuzz::join_parts({file, answers});
    };
    seed("exp_reader", "batch_lf", "B" + test::build_exp(with_header(one), "\n"));
    seed("exp_reader", "two_phases_crlf",
         typed("I", test::build_exp(with_header(concatenated({one, two})), "\r\n"), "0\n3\n2\n"));
    seed("exp_reader", "three_phases_no_line_ends",
         typed("I", test::build_exp(concatenated({one, two, three}), ""), "x\n-1 3\n"));
    seed("exp_reader", "one_phase_interactive", typed("I", test::build_exp(one, "\r\n"), "1\n"));
    seed("exp_reader", "empty_file", typed("I", "", ""));
    seed("exp_reader", "too_many_atoms",
         "B" + test::build_exp({"CRS1    PNAM  big", "CRS1   NATOM   1001"}, "\n"));
    const std::string cut = test::build_exp(concatenated({one, two}), "\n");
    seed("exp_reader", "cut_inside_a_phase", typed("I", cut.substr(0, cut.size() - 200), "2\n"));

    // Phases with their space-group records: groups of every lattice and axis system, the
    // rules' odd cases (rhombohedral axes, a cubic 3 for -3, a setting the tables lack, a full
    // monoclinic symbol in lower case), and symbols that mean nothing.
    const auto with_group = [](std::vector<std::string> records, const std::string& symbol) {
        const std::string key = records.front().substr(0, 4);
        records.push_back(key + "  CELVOL        100.000          0.010");
        records.push_back(key + "  SG SYM  " + symbol);
        records.push_back(key + "  SPAXIS    0    0    1");
        return records;
    };
    seed("exp_reader", "space_groups_batch",
         "B" + test::build_exp(with_header(concatenated({with_group(one, "P 32 2 1"),
                                                         with_group(two, "R -3 c R"),
                                                         with_group(three, "I b 3")})),
                               "\r\n"));
    seed("exp_reader", "space_groups_interactive",
         typed("I",
               test::build_exp(
                   concatenated({with_group(one, "p 1 1 21/b"), with_group(two, "F d 3 m"),
                                 with_group(three, "P 4/n b m")}),
                   "\n"),
               "3\n"));
    seed("exp_reader", "space_group_not_recognised",
         "B" + test::build_exp(concatenated({with_group(one, "Q 9 z"), with_group(two, "P 21/c")}),
                               ""));
}

void whole_run_seeds() {
    const std::string map = test::build_map(small_map({2, 2, 2}, 3, 136));
    const std::string exp = test::build_exp(
        with_header(test::phase_records(1, "quartz", QUARTZ_CELL, QUARTZ_ATOMS)), "\n");
    const std::string two_phases =
        test::build_exp(concatenated({test::phase_records(1, "quartz", QUARTZ_CELL, QUARTZ_ATOMS),
                                      test::phase_records(2, "cubic", {10, 10, 10, 90, 90, 90},
                                                          {{"C ", 0.5, 0.5, 0.5, 1.0, "C1"}})}),
                        "\r\n");
    const auto run = [&](const char* name, const std::vector<std::string>& arguments,
                         const std::string& typed, const std::string& exp_bytes = "",
                         const std::string& map_name = "fz.fclc",
                         const std::string& map_bytes = "") {
        seed("whole_run", name,
             fuzz::join_parts({fuzz::join_arguments(arguments), typed,
                               exp_bytes.empty() ? "" : "fz.exp", exp_bytes, map_name,
                               map_bytes.empty() ? map : map_bytes}));
    };
    run("batch_ascii", {"-ascii", "2", "1.5", "fz"}, "", exp);
    run("batch_wingx", {"-wingx", "fz"}, "", exp);
    run("batch_march", {"-march", "fz"}, "", exp);
    run("batch_xd", {"-x", "fz"}, "", exp);
    run("batch_ccp4", {"-ccp4", "fz"}, "", exp);
    run("batch_peaks", {"-peaks", "-sigma", "0.5", "-npeaks", "3", "fz"}, "", exp);
    run("batch_report", {"-report", "-levels", "0.5", "-sigma", "1", "fz"}, "", exp);
    // The space group of the chosen phase in the CCP4 map, and -cell: a map of part of the cell
    // that the centre of symmetry fills further, a grid that a threefold screw axis does not fit,
    // a symbol that means nothing, and -cell with an output that does not take it.
    const auto exp_of_group = [&](const std::string& symbol) {
        auto records = test::phase_records(1, "quartz", QUARTZ_CELL, QUARTZ_ATOMS);
        records.push_back("CRS1  SG SYM  " + symbol);
        return test::build_exp(with_header(records), "\n");
    };
    run("batch_ccp4_group", {"-ccp4", "fz"}, "", exp_of_group("P 63/m"));
    run("batch_ccp4_cell", {"-ccp4", "-cell", "fz"}, "", exp_of_group("P -1"));
    run("batch_ccp4_cell_misfit", {"-cell", "-ccp4", "fz"}, "", exp_of_group("P 31 2 1"));
    run("batch_ccp4_cell_unknown_group", {"-ccp4", "-cell", "fz"}, "", exp_of_group("P 5"));
    run("batch_xd_cell", {"-cell", "-xd", "fz"}, "", exp_of_group("I a 3 d"));
    run("batch_cube", {"-cube", "fz"}, "", exp);
    run("batch_cube_cell", {"-cube", "-cell", "fz"}, "", exp_of_group("P -1"));
    run("batch_no_exp", {"-w", "-fobs", "fz.exp"}, "", "", "FZ.FOB");
    run("batch_no_map", {"-a", "9", "fz"}, "", exp, "");
    run("dialogue_ascii", {}, "fz\nfclc\nascii\nfz.txt\n3\n2.5\n", exp);
    run("dialogue_wingx_verbose", {"-v"}, "fz FCLC wingx fz.map\n", exp);
    run("dialogue_march", {}, "fz\nFCLC\nMarch\nfz.fou\n", exp);
    run("dialogue_xd", {"fz"}, "fz fclc Xd fz.grd\n", exp);
    run("dialogue_two_phases", {}, "fz\nfcl\nfclc\nasc\nascii\n3\n2\nfz.txt\n7\n1\n0.5\n",
        two_phases);
    run("dialogue_cut_short", {}, "fz\nfclc\n", exp);

    // Resampled grids with a count of 0 or below and another of about a billion: nothing to
    // sample. A negative edge turns its step negative; a long edge at an oblique angle, with a
    // fine division of a short one, makes the other count huge.
    const auto without_points = [&](const char* name, const char* option,
                                    const std::array<double, 6>& cell,
                                    std::array<std::int32_t, 3> nxyzi) {
        map_spec source = small_map({2, 2, 2}, 3, 136);
        source.nxyzi = nxyzi;
        const std::string bytes = test::build_map(source);
        const std::string exp_bytes =
            test::build_exp(with_header(test::phase_records(1, "odd", cell, QUARTZ_ATOMS)), "\n");
        run(name, {option, "fz"}, "", exp_bytes, "fz.fclc", bytes);
    };
    without_points("batch_march_without_points", "-march", {0.001, -1, 20000, 90, 120, 90},
                   {100, 1, 1});
    without_points("batch_xd_without_points", "-xd", {-1, 0.001, 20000, 60, 90, 90}, {1, 100, 1});

    // Maps without a section whose rows claim a billion points or so, which once made -cell
    // take gigabytes per claimed point of a row; a period of 16 points with an origin far out;
    // and a resampled grid of a billion points that no section holds.
    const auto without_sections = [&](const char* name, const std::vector<std::string>& arguments,
                                      std::int32_t msect, std::array<std::int32_t, 3> nxyzi,
                                      std::array<std::int32_t, 3> nxyzo,
                                      std::array<std::int32_t, 2> rows) {
        map_spec source = small_map({2, 2, 0}, msect, 136);
        source.nxyzi = nxyzi;
        source.nxyzo = nxyzo;
        source.nxyzt = {rows[0], rows[1], 0};
        // nrho covers the rows when both counts are positive, as the reader asks.
        source.nrho = rows[0] > 0 && rows[1] > 0 ? rows[0] * rows[1] : 4;
        run(name, arguments, "", exp_of_group("P -1"), "fz.fclc", test::build_map(source));
    };
    without_sections("batch_cube_cell_rows_without_sections", {"-cube", "-cell", "fz"}, 3,
                     {4, 4, 4}, {0, 0, 0}, {-553648126, 842211357});
    without_sections("batch_ccp4_cell_rows_without_sections", {"-ccp4", "-cell", "fz"}, 2,
                     {4, 4, 4}, {0, 0, 0}, {1224867840, -67108864});
    without_sections("batch_cube_cell_far_origin_without_sections", {"-cube", "-cell", "fz"}, 2,
                     {4, 1, 4}, {-256, -1476394754, -1465341784}, {-1465341784, 11053224});
    without_sections("batch_march_rows_without_sections", {"-march", "fz"}, 1, {1 << 20, 1, 1},
                     {0, 0, 0}, {2, 1025});

    // -a third from the end of 65 arguments takes the (empty) experiment name for its scale;
    // its mark lies in a word of marks of its own, which the parser once wrote past the end of.
    std::vector<std::string> long_line(65);
    long_line[35] = "a";
    long_line[62] = "-a";
    seed("whole_run", "ascii_scale_is_the_name_65_arguments", fuzz::join_arguments(long_line));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus <folder>\n");
        return 2;
    }
    corpus = argv[1];
    map_reader_seeds();
    exp_reader_seeds();
    whole_run_seeds();
    return 0;
}
