// The space group through the built program: the experiment file's SG SYM record in the CCP4
// map's header and symmetry records, the symbol read only by the outputs that carry symmetry, and
// -cell: one full period of the cell, its misfit error, its warning for points no image reaches,
// and its warning with the outputs that do not take it. Expectations from the International
// Tables' operations and from fixtures small enough to follow by hand. Every CCP4 map must pass
// mrcfile's validator.
#include "model/little_endian.hpp"

#include "exp_builder.hpp"
#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace peld {
namespace {

namespace fs = std::filesystem;

// A CCP4 map file, its header words numbered from 1 as the format numbers them.
struct ccp4_file {
    std::string bytes;
    std::int32_t word(int n) const {
        return decode_i32_le(reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * (n - 1));
    }
    float real(int n) const { return std::bit_cast<float>(word(n)); }
    // The symmetry records after the 1024-byte header, trailing blanks removed.
    std::vector<std::string> records() const {
        std::vector<std::string> list;
        const auto count = static_cast<std::size_t>(word(24)) / 80;
        for (std::size_t r = 0; r < count && 1024 + 80 * (r + 1) <= bytes.size(); ++r) {
            std::string record = bytes.substr(1024 + 80 * r, 80);
            record.erase(record.find_last_not_of(' ') + 1);
            list.push_back(record);
        }
        return list;
    }
    // Value n (from 0) of the data that follow the records.
    float value(std::size_t n) const {
        const std::size_t at = 1024 + static_cast<std::size_t>(word(24)) + 4 * n;
        return std::bit_cast<float>(
            decode_i32_le(reinterpret_cast<const unsigned char*>(bytes.data()) + at));
    }
    std::size_t values() const {
        return (bytes.size() - 1024 - static_cast<std::size_t>(word(24))) / 4;
    }
};

// One phase in a cubic cell of 10 A with the given SG SYM record, or none when `symbol` is null.
std::string experiment(const char* symbol) {
    auto records = test::phase_records(1, "test", {10, 10, 10, 90, 90, 90},
                                       {{"C ", 0.1, 0.2, 0.3, 1.0, "C1"}});
    records.push_back("CRS1  CELVOL       1000.000          0.010");
    if (symbol != nullptr) records.push_back(std::string("CRS1  SG SYM  ") + symbol);
    records.push_back("CRS1  SPAXIS    0    0    1");
    return test::build_exp(records);
}

struct run_in_folder {
    test::temp_folder folder;
    test::run_result run;
    // The folder's files after the run, the run's own inputs included.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Runs peld in a fresh folder holding run1.fclc and, when `exp` is not empty, run1.exp.
std::unique_ptr<run_in_folder> run_peld(const test::map_spec& map, const std::string& exp,
                                        const std::vector<std::string>& arguments,
                                        const std::string& input = "") {
    auto r = std::make_unique<run_in_folder>();
    test::write_file(r->folder.file("run1.fclc"), test::build_map(map));
    if (!exp.empty()) test::write_file(r->folder.file("run1.exp"), exp);
    r->run = test::run_binary(r->folder.path(), arguments, input);
    return r;
}

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

TEST(SymmetryRun, Ccp4HeaderAndRecordsForEachGroup) {
    struct group_case {
        const char* symbol; // null: the phase has no SG SYM record
        std::int32_t ispg;
        std::vector<std::string> operations; // the International Tables' list, identity first
    };
    const group_case cases[] = {
        {nullptr, 1, {"X,Y,Z"}},
        {"P 1", 1, {"X,Y,Z"}},
        {"P 21/c", 14, {"X,Y,Z", "-X,Y+1/2,-Z+1/2", "-X,-Y,-Z", "X,-Y+1/2,Z+1/2"}},
        {"C 2/m",
         12,
         {"X,Y,Z", "-X,Y,-Z", "-X,-Y,-Z", "X,-Y,Z", "X+1/2,Y+1/2,Z", "-X+1/2,Y+1/2,-Z",
          "-X+1/2,-Y+1/2,-Z", "X+1/2,-Y+1/2,Z"}},
        {"P 32 2 1",
         154,
         {"X,Y,Z", "-Y,X-Y,Z+2/3", "-X+Y,-X,Z+1/3", "Y,X,-Z", "X-Y,-Y,-Z+1/3", "-X,-X+Y,-Z+2/3"}},
        // Rhombohedral axes: CCP4 numbers the setting 1146.
        {"R 3 R", 1146, {"X,Y,Z", "Z,X,Y", "Y,Z,X"}},
        // Origin choice 2 and a unique axis along a have no CCP4 number: ISPG says P 1 and the
        // records carry the operations.
        {"P n n n",
         1,
         {"X,Y,Z", "-X+1/2,-Y+1/2,Z", "-X+1/2,Y,-Z+1/2", "X,-Y+1/2,-Z+1/2", "-X,-Y,-Z",
          "X+1/2,Y+1/2,-Z", "X+1/2,-Y,Z+1/2", "-X,Y+1/2,Z+1/2"}},
        {"P 2/m 1 1", 1, {"X,Y,Z", "X,-Y,-Z", "-X,-Y,-Z", "-X,Y,Z"}},
    };
    test::maps_to_validate maps;
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.symbol ? c.symbol : "no SG SYM record");
        const auto r =
            run_peld(test::numbered_map({2, 2, 2}), experiment(c.symbol), {"-ccp4", "run1"});
        EXPECT_EQ(r->run.status, 0);
        EXPECT_EQ(r->run.out + r->run.err, "");
        const ccp4_file m{test::read_file(r->folder.file("run1.ccp4"))};
        maps.add(m.bytes);
        ASSERT_GE(m.bytes.size(), 1024u);
        EXPECT_EQ(m.word(23), c.ispg);
        EXPECT_EQ(m.word(24), static_cast<std::int32_t>(80 * c.operations.size()));
        const std::vector<std::string> records = m.records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), "X,Y,Z");
        EXPECT_EQ(sorted(records), sorted(c.operations));
        // Eight values after the records, the map's own: 100 s + i in section s.
        ASSERT_EQ(m.values(), 8u);
        EXPECT_EQ(m.value(0), 0.0f);
        EXPECT_EQ(m.value(7), 103.0f);
    }
    maps.expect_valid();
}

TEST(SymmetryRun, Ccp4CarriesEveryOperationOfACubicGroup) {
    // I a -3 d: 48 operations and the body centring.
    const auto r =
        run_peld(test::numbered_map({2, 2, 2}), experiment("I a 3 d"), {"-ccp4", "run1"});
    EXPECT_EQ(r->run.status, 0);
    EXPECT_EQ(r->run.err, "");
    const ccp4_file m{test::read_file(r->folder.file("run1.ccp4"))};
    EXPECT_EQ(m.word(23), 230);
    EXPECT_EQ(m.word(24), 96 * 80);
    const std::vector<std::string> records = m.records();
    ASSERT_EQ(records.size(), 96u);
    EXPECT_EQ(records.front(), "X,Y,Z");
    for (const char* op : {"X+1/2,Y+1/2,Z+1/2", "-X,-Y,-Z", "Z,X,Y", "Y+3/4,X+1/4,-Z+1/4",
                           "-X+1/2,-Y,Z+1/2", "-Y+1/4,-X+1/4,-Z+1/4"})
        EXPECT_NE(std::find(records.begin(), records.end(), op), records.end()) << op;
    std::vector<std::string> distinct = sorted(records);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), 96u);
    EXPECT_EQ(m.bytes.size(), 1024u + 96u * 80u + 4u * 8u);
    test::expect_valid_mrc({r->folder.file("run1.ccp4")});
}

// An output that carries the space group warns about a symbol it cannot understand and uses
// P 1; the others never read the symbol, so their files and messages are those of a phase
// without the record.
TEST(SymmetryRun, OnlyOutputsWithSymmetryReadTheSymbol) {
    const std::string warning = "Space group Q 9 z not recognised; P 1 is used.\n";
    const struct {
        std::vector<std::string> arguments;
        const char* output;
        std::string err;
    } cases[] = {
        {{"-a", "2", "1", "run1"}, "run1.txt", ""},
        {{"-w", "run1"}, "run1.map", ""},
        {{"-m", "run1"}, "run1.fou", ""},
        {{"-x", "run1"}, "run1.grd", ""},
        {{"-ccp4", "run1"}, "run1.ccp4", warning},
        {{"-ccp4", "-cell", "run1"}, "run1.ccp4", warning},
        {{"-cell", "-xd", "run1"},
         "run1.grd",
         "Option -cell applies to -ccp4 and -cube only; ignored.\n"},
    };
    // The map covers the whole cell, so that -cell reaches every point in P 1.
    const test::map_spec map = test::numbered_map({2, 2, 2});
    test::maps_to_validate maps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto bad = run_peld(map, experiment("Q 9 z"), c.arguments);
        const auto none = run_peld(map, experiment(nullptr), c.arguments);
        EXPECT_EQ(bad->run.status, 0);
        EXPECT_EQ(bad->run.out, "");
        EXPECT_EQ(bad->run.err, c.err);
        EXPECT_EQ(none->run.status, 0);
        EXPECT_EQ(none->run.out, "");
        const std::string bytes = test::read_file(bad->folder.file(c.output));
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, test::read_file(none->folder.file(c.output)));
        if (c.err == warning) maps.add(bytes);
    }
    maps.expect_valid();
    // The dialogue offers the four outputs that never read it: the same conversation either way.
    for (const char* format : {"ascii", "wingx", "march", "xd"}) {
        SCOPED_TRACE(format);
        const std::string answers = std::string("run1\nfclc\n") + format + "\nout\n2\n1\n";
        const auto bad = run_peld(map, experiment("Q 9 z"), {}, answers);
        const auto none = run_peld(map, experiment(nullptr), {}, answers);
        EXPECT_EQ(bad->run.status, 0);
        EXPECT_EQ(bad->run.err, "");
        EXPECT_EQ(bad->run.out, none->run.out);
        EXPECT_EQ(test::read_file(bad->folder.file("out")),
                  test::read_file(none->folder.file("out")));
    }
}

TEST(SymmetryRun, CellCopiesAWholeMapInTheMapsAxisOrder) {
    // msect 1: across y, down z, sections x. nxyzi (6, 4, 2) across, down, sections, so 2
    // divisions along a, 6 along b, 4 along c. The map holds one period from across index 1:
    // the period's across index p holds the map's across index (p - 1) mod 6.
    test::map_spec map = test::numbered_map({6, 4, 2}, 1);
    map.nxyzi = {6, 4, 2};
    map.nxyzo = {1, 0, 0};
    const auto r = run_peld(map, experiment("P 1"), {"-cell", "-ccp4", "run1"});
    EXPECT_EQ(r->run.status, 0);
    EXPECT_EQ(r->run.out + r->run.err, "");
    const ccp4_file m{test::read_file(r->folder.file("run1.ccp4"))};
    ASSERT_EQ(m.bytes.size(), 1024u + 80u + 4u * 48u);
    const std::int32_t size[3] = {6, 4, 2}, axes[3] = {2, 3, 1}, sampling[3] = {2, 6, 4};
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(m.word(1 + w), size[w]) << "NC, NR, NS " << w;
        EXPECT_EQ(m.word(5 + w), 0) << "NCSTART, NRSTART, NSSTART " << w;
        EXPECT_EQ(m.word(8 + w), sampling[w]) << "NX, NY, NZ " << w;
        EXPECT_EQ(m.word(17 + w), axes[w]) << "MAPC, MAPR, MAPS " << w;
    }
    EXPECT_EQ(m.word(23), 1);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4; ++j)
            for (int p = 0; p < 6; ++p) {
                const int i = (p + 5) % 6;
                EXPECT_EQ(m.value(static_cast<std::size_t>(p + 6 * (j + 4 * k))),
                          static_cast<float>(100 * k + i + 6 * j))
                    << p << ' ' << j << ' ' << k;
            }
    test::expect_valid_mrc({r->folder.file("run1.ccp4")});
}

TEST(SymmetryRun, CellPointsNoImageReachesAreZeroWithAWarning) {
    // P -1 on a 4 x 4 x 4 grid; the map holds indices 0 and 1 along every direction, value
    // 100 k + i + 2 j. The centre of symmetry takes index 1 to 3, so the cell is filled at the
    // 8 points of {0, 1}^3 and the 7 further ones of {0, 3}^3: 49 of 64 are 0.
    test::map_spec map = test::numbered_map({2, 2, 2});
    map.nxyzi = {4, 4, 4};
    const auto r = run_peld(map, experiment("P -1"), {"-ccp4", "-cell", "run1"});
    EXPECT_EQ(r->run.status, 0);
    EXPECT_EQ(r->run.out, "");
    EXPECT_EQ(r->run.err, "49 of 64 points of the cell are outside the map; they are 0.\n");
    const ccp4_file m{test::read_file(r->folder.file("run1.ccp4"))};
    EXPECT_EQ(m.word(23), 2);
    EXPECT_EQ(sorted(m.records()), sorted({"X,Y,Z", "-X,-Y,-Z"}));
    ASSERT_EQ(m.values(), 64u);
    const auto at = [&](int i, int j, int k) {
        return m.value(static_cast<std::size_t>(i + 4 * (j + 4 * k)));
    };
    EXPECT_EQ(at(1, 1, 1), 103.0f); // the map's own
    EXPECT_EQ(at(3, 3, 3), 103.0f); // (-1, -1, -1)
    EXPECT_EQ(at(3, 0, 0), 1.0f);
    EXPECT_EQ(at(0, 3, 3), 102.0f);
    EXPECT_EQ(at(3, 1, 0), 0.0f); // its image (1, 3, 0) is not in the map either
    EXPECT_EQ(at(2, 0, 0), 0.0f);
    // The statistics are those of the 64 values written: twice the map's sum of 412, over 64.
    EXPECT_EQ(m.real(20), 0.0f);
    EXPECT_EQ(m.real(21), 103.0f);
    EXPECT_EQ(m.real(22), 824.0f / 64.0f);
    test::expect_valid_mrc({r->folder.file("run1.ccp4")});
}

// A grid that the operations do not map onto itself ends a -cell run before anything is
// written: an existing output stays as it was. Without -cell the same map converts.
TEST(SymmetryRun, CellGridThatDoesNotFitTheGroupEndsTheRun) {
    const struct {
        std::int32_t msect;
        std::array<std::int32_t, 3> nxyzi; // across, down, sections
        const char* message;
    } cases[] = {
        // The 21 axis along b needs an even number of divisions along b.
        {3, {4, 5, 4}, "Grid 4 x 5 x 4 does not fit space group P 21/c.\n"},
        // msect 1: across b, down c, sections a; the c glide needs an even count along c.
        {1, {4, 3, 2}, "Grid 2 x 4 x 3 does not fit space group P 21/c.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test::map_spec map = test::numbered_map({2, 2, 2}, c.msect);
        map.nxyzi = c.nxyzi;
        test::temp_folder folder;
        test::write_file(folder.file("run1.fclc"), test::build_map(map));
        test::write_file(folder.file("run1.exp"), experiment("P 21/c"));
        const test::run_result fresh = test::run_binary(folder.path(), {"-ccp4", "-cell", "run1"});
        EXPECT_EQ(fresh.status, 1);
        EXPECT_EQ(fresh.out, "");
        EXPECT_EQ(fresh.err, c.message);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(sorted(names), (std::vector<std::string>{"run1.exp", "run1.fclc"}));

        test::write_file(folder.file("run1.ccp4"), "an older map");
        const test::run_result again = test::run_binary(folder.path(), {"-cell", "-ccp4", "run1"});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, c.message);
        EXPECT_EQ(test::read_file(folder.file("run1.ccp4")), "an older map");

        const test::run_result plain = test::run_binary(folder.path(), {"-ccp4", "run1"});
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(plain.out + plain.err, "");
        EXPECT_EQ(ccp4_file{test::read_file(folder.file("run1.ccp4"))}.word(23), 14);
        test::expect_valid_mrc({folder.file("run1.ccp4")});
    }
}

TEST(SymmetryRun, CellIsIgnoredWithTheOtherOutputs) {
    const struct {
        std::vector<std::string> options;
        const char* output;
    } cases[] = {
        {{"-a", "3", "2"}, "run1.txt"}, {{"-wingx"}, "run1.map"},      {{"-march"}, "run1.fou"},
        {{"-x"}, "run1.grd"},           {{"-ccp4", "-w"}, "run1.map"}, // the last output wins
    };
    test::map_spec map = test::numbered_map({2, 2, 2});
    map.nxyzi = {4, 4, 3}; // part of the cell, and a grid P 21/c would refuse
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> with = c.options, without = c.options;
        with.insert(with.begin(), "-cell");
        with.push_back("run1");
        without.push_back("run1");
        const auto r = run_peld(map, experiment("P 21/c"), with);
        EXPECT_EQ(r->run.status, 0);
        EXPECT_EQ(r->run.out, "");
        EXPECT_EQ(r->run.err, "Option -cell applies to -ccp4 and -cube only; ignored.\n");
        const auto plain = run_peld(map, experiment("P 21/c"), without);
        EXPECT_EQ(plain->run.out + plain->run.err, "");
        EXPECT_EQ(test::read_file(r->folder.file(c.output)),
                  test::read_file(plain->folder.file(c.output)));
    }
}

} // namespace
} // namespace peld
