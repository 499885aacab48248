// GSAS space-group symbols turned into settings. Every setting of gemmi's table that a GSAS
// symbol can name is checked in the forms GSAS writes against gemmi's own operations; the
// settings the table lacks against operations worked out by hand; symbols that mean nothing are
// refused; and the symbols of the real experiment files give their groups.
#include "geometry/space_group.hpp"
#include "input/space_group_record.hpp"

#include <gemmi/symmetry.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace peld {
namespace {

using op_set = std::set<std::pair<std::array<std::array<int, 3>, 3>, std::array<int, 3>>>;

int mod24(int t) {
    return ((t % 24) + 24) % 24;
}

op_set set_of(const std::vector<symmetry_op>& ops) {
    op_set s;
    for (const symmetry_op& op : ops)
        s.insert({op.rot, {mod24(op.tran[0]), mod24(op.tran[1]), mod24(op.tran[2])}});
    return s;
}

// gemmi's operations of a setting, its rotations divided by gemmi's denominator of 24.
op_set gemmi_set(const gemmi::SpaceGroup& sg) {
    op_set s;
    for (const gemmi::Op op : sg.operations()) {
        std::array<std::array<int, 3>, 3> rot{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) rot[i][j] = op.rot[i][j] / 24;
        s.insert({rot, {mod24(op.tran[0]), mod24(op.tran[1]), mod24(op.tran[2])}});
    }
    return s;
}

// An operation from its triplet, e.g. "x,y+1/2,-z": gemmi's parser, for hand-written cases.
symmetry_op op(const std::string& triplet) {
    const gemmi::Op g = gemmi::parse_triplet(triplet);
    symmetry_op s;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) s.rot[i][j] = g.rot[i][j] / 24;
        s.tran[i] = mod24(g.tran[i]);
    }
    return s;
}

std::vector<std::string> fields_of(const std::string& hm) {
    std::istringstream in(hm);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

std::string joined(const std::vector<std::string>& fields, const std::string& blank = " ") {
    std::string s;
    for (const std::string& f : fields) s += (s.empty() ? "" : blank) + f;
    return s;
}

std::string upper_case(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A name that GSAS can write: a lattice letter and fields of axes and planes. The table's names
// with origin suffixes such as "P 21212(a)" or "I 2 3a" cannot be written.
bool gsas_can_write(const std::vector<std::string>& fields) {
    auto plane = [](char c) {
        return std::string_view("mabcnd").find(c) != std::string_view::npos;
    };
    // -?[1-6][1-5]?(/plane)? or a plane alone
    auto axis_field = [&](std::string_view f) {
        if (f.size() == 1 && plane(f[0])) return true;
        if (!f.empty() && f[0] == '-') f.remove_prefix(1);
        if (f.empty() || f[0] < '1' || f[0] > '6') return false;
        f.remove_prefix(1);
        if (!f.empty() && f[0] >= '1' && f[0] <= '5') f.remove_prefix(1);
        return f.empty() || (f.size() == 2 && f[0] == '/' && plane(f[1]));
    };
    if (fields.size() < 2 || fields[0].size() != 1 ||
        std::string("PABCIFR").find(fields[0]) == std::string::npos)
        return false;
    return std::all_of(fields.begin() + 1, fields.end(), axis_field);
}

// The forms in which GSAS writes the setting's name: fields apart by blanks (one or several),
// glide letters in either case, 3 for -3 in a cubic symbol, the short monoclinic symbol when the
// unique axis is b, trailing 1 fields after a principal axis, H or R after a rhombohedral symbol.
// Origin choice 1 cannot be written: GSAS takes origin choice 2.
std::vector<std::string> gsas_forms(const gemmi::SpaceGroup& sg) {
    std::vector<std::string> fields = fields_of(sg.hm);
    if (sg.ext == '1' || !gsas_can_write(fields)) return {};
    std::vector<std::vector<std::string>> spellings = {fields};
    if (sg.number >= 195 && fields.size() >= 3 && fields[2] == "-3") {
        std::vector<std::string> gsas = fields;
        gsas[2] = "3";
        spellings.push_back(gsas);
    }
    if (fields.size() == 4 && fields[1] == "1" && fields[3] == "1")
        spellings.push_back({fields[0], fields[2]});
    const std::string& first = fields[1];
    const char order = first[0] == '-' ? first[1] : first[0];
    if (fields.size() == 2 && (order == '3' || order == '4' || order == '6'))
        spellings.push_back({fields[0], fields[1], "1", "1"});

    std::vector<std::string> forms;
    for (const auto& spelling : spellings) {
        std::vector<std::string> upper = spelling;
        for (std::size_t i = 1; i < upper.size(); ++i) upper[i] = upper_case(upper[i]);
        for (const std::string& name : {joined(spelling), joined(upper), joined(spelling, "  ")}) {
            if (sg.ext == 'H') {
                forms.push_back(name);
                forms.push_back(name + " H");
            } else if (sg.ext == 'R') {
                forms.push_back(name + " R");
            } else {
                forms.push_back(name);
            }
        }
    }
    return forms;
}

TEST(SpaceGroup, EverySettingOfTheTablesInItsGsasForms) {
    std::set<int> groups;
    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::vector<std::string> forms = gsas_forms(sg);
        if (forms.empty()) continue;
        const op_set expected = gemmi_set(sg);
        for (const std::string& form : forms) {
            SCOPED_TRACE("\"" + form + "\", gemmi's " + sg.xhm());
            const std::optional<space_group_setting> setting = find_space_group(form);
            ASSERT_TRUE(setting.has_value());
            EXPECT_EQ(set_of(setting->operations), expected);
            EXPECT_EQ(setting->operations.size(), expected.size()); // no operation twice
            EXPECT_EQ(setting->operations.front(), op("x,y,z"));
            EXPECT_EQ(setting->number, sg.number);
            EXPECT_EQ(setting->ccp4, sg.ccp4);
            EXPECT_EQ(setting->name, sg.xhm());
            EXPECT_EQ(setting->symbol, form);
        }
        groups.insert(sg.number);
    }
    EXPECT_EQ(groups.size(), 230u);
}

TEST(SpaceGroup, GsasRulesPickTheSetting) {
    struct rule_case {
        const char* symbol;
        const char* name; // gemmi's
        int number, ccp4;
    };
    const rule_case cases[] = {
        {"P 21/c", "P 1 21/c 1", 14, 14}, // short monoclinic: unique axis b
        {"C 2/m", "C 1 2/m 1", 12, 12},
        {"P 1 1 21/b", "P 1 1 21/b", 14, 1014}, // a full symbol keeps its axis
        {"P 2/m 1 1", "P 2/m 1 1", 10, 0},
        {"P 32 1 1", "P 32", 145, 145}, // trailing 1 fields dropped
        {"P 6/m 1 1", "P 6/m", 175, 175},
        {"P m 3", "P m -3", 200, 200}, // cubic 3 for -3
        {"I a 3 d", "I a -3 d", 230, 230},
        {"F m 3 m", "F m -3 m", 225, 225},
        {"F d 3 m", "F d -3 m:2", 227, 0}, // and origin choice 2
        {"P 2 3", "P 2 3", 195, 195},
        {"F 4 3 2", "F 4 3 2", 209, 209},
        {"I -4 3 d", "I -4 3 d", 220, 220},
        {"P n n n", "P n n n:2", 48, 0},
        {"P 4/n b m", "P 4/n b m:2", 125, 0},
        {"F d d d", "F d d d:2", 70, 0},
        {"I 41/a", "I 41/a:2", 88, 0},
        {"P m m n", "P m m n:2", 59, 1059},
        {"R 3", "R 3:H", 146, 146}, // hexagonal axes unless R follows
        {"R -3 c H", "R -3 c:H", 167, 167},
        {"R 3 2 R", "R 3 2:R", 155, 1155},
        {"R -3 c R", "R -3 c:R", 167, 1167},
        {"R 3 r", "R 3:R", 146, 1146},
        {"p  n M a", "P n m a", 62, 62}, // blanks and case
        {"  P 63/M  ", "P 63/m", 176, 176},
        {"F -1", "F -1", 2, 0},
        {"A e m 2", "A b m 2", 39, 39}, // the 1992 name
        {"A c m 2", "A b m 2", 39, 39}, // the other letter of its double glide plane
        {"C m c b", "C m c a", 64, 64},
        {"C C C E", "C c c a:2", 68, 0},
        {"C c c b", "C c c b:2", 68, 0}, // a setting of its own in the tables
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const std::optional<space_group_setting> setting = find_space_group(c.symbol);
        ASSERT_TRUE(setting.has_value());
        EXPECT_EQ(setting->name, c.name);
        EXPECT_EQ(setting->number, c.number);
        EXPECT_EQ(setting->ccp4, c.ccp4);
    }
}

// Settings that gemmi's table does not name, from the symbols' own generators.
TEST(SpaceGroup, SettingsTheTablesLackComeFromTheirGenerators) {
    struct derived_case {
        const char* symbol;
        std::vector<const char*> generators; // worked out by hand from the symbol
        std::size_t order;                   // with the centring
        const char* name;                    // the table's setting with the same operations
        int number, ccp4;
    };
    const derived_case cases[] = {
        // The b glide normal to c at z = 0, the threefold axis along [111], the centre at the
        // origin, the body centring: the 48 operations of I a -3, where the centring makes the b
        // glide at z = 0 and the a glide at z = 1/4 one set of planes.
        {"I b 3",
         {"x,y+1/2,-z", "x+1/2,y,-z+1/2", "z,x,y", "-x,-y,-z", "x+1/2,y+1/2,z+1/2", "-x,-y+1/2,z"},
         48,
         "I a -3",
         206,
         206},
        // c glides normal to a and b through the origin, a mirror normal to c: I b a m, whose
        // b glide normal to a becomes a c glide through the origin with the body centring.
        {"I c c m",
         {"-x,y,z+1/2", "x,-y,z+1/2", "x,y,-z", "-x,-y,-z", "x+1/2,y+1/2,z+1/2", "-x,-y,z"},
         16,
         "I b a m",
         72,
         72},
        // The full cubic symbol: fourfold along c, mirrors normal to c and to [1-10].
        {"P 4/m 3 2/m",
         {"-y,x,z", "x,y,-z", "z,x,y", "y,x,z", "-x,-y,-z"},
         48,
         "P m -3 m",
         221,
         221},
        // Unique axis c with C centring: no table names it.
        {"C 1 1 2/m",
         {"-x,-y,z", "x,y,-z", "-x,-y,-z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z"},
         8,
         "",
         0,
         0},
        // A short monoclinic symbol with B centring: unique axis b.
        {"B 2/m", {"-x,y,-z", "x,-y,z", "-x,-y,-z", "x+1/2,y,z+1/2"}, 8, "", 0, 0},
        // F centring turns the a glide normal to b into a mirror at y = 1/4: F m m 2 with its
        // origin moved by b/4.
        {"F m a 21",
         {"-x,y,z", "x+1/2,-y,z", "x,-y+1/2,z", "-x,-y,z+1/2", "x,y+1/2,z+1/2"},
         16,
         "",
         42,
         0},
    };
    for (const derived_case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const std::optional<space_group_setting> setting = find_space_group(c.symbol);
        ASSERT_TRUE(setting.has_value());
        const op_set ops = set_of(setting->operations);
        for (const char* g : c.generators) EXPECT_EQ(ops.count(*set_of({op(g)}).begin()), 1u) << g;
        EXPECT_EQ(setting->operations.size(), c.order);
        EXPECT_EQ(ops.size(), c.order);
        EXPECT_EQ(setting->name, c.name);
        EXPECT_EQ(setting->number, c.number);
        EXPECT_EQ(setting->ccp4, c.ccp4);
        if (*c.name != '\0') {
            EXPECT_EQ(ops, gemmi_set(gemmi::get_spacegroup_by_name(c.name)));
        }
    }
}

TEST(SpaceGroup, SymbolsThatMeanNothingAreRefused) {
    for (const char* symbol : {
             "",                 // nothing
             "P",                // no field
             "P21/c",            // fields not apart
             "Q 2",              // no such lattice
             "P 5",              // no such axis
             "P 2 2 2 2",        // four fields
             "P 1 b 1",          // a b glide normal to b
             "P b",              // the same in a short symbol
             "P 3 m",            // which of P 3 m 1 and P 3 1 m?
             "P b 3",            // its planes cannot all pass through the origin
             "P m c e",          // no double glide plane without centring
             "C m e a",          // nor one normal to b in a C cell
             "P 21/b 21/c 21/a", // nor can these screw axes
             "R 3 H R",
             "P 3 H", // H only after R
             "P -2",
             "P 3/m",
             "P -4/m",
             "P 4/m/m",
             "P 2 -1 1", // -1 stands alone
             "P 61/m",   // no group
             "R m m m",  // R centring without a threefold axis
             "C 6",      // C centring with a sixfold axis
             "P 2 2\t2", // a tab is not a blank
         }) {
        EXPECT_FALSE(find_space_group(symbol).has_value()) << '"' << symbol << '"';
    }
    EXPECT_EQ(space_group_not_recognised("P 5"), "Space group P 5 not recognised; P 1 is used.\n");
}

TEST(SpaceGroup, P1Setting) {
    const space_group_setting p1 = p1_setting();
    EXPECT_EQ(p1.symbol, "P 1");
    EXPECT_EQ(p1.number, 1);
    EXPECT_EQ(p1.ccp4, 1);
    ASSERT_EQ(p1.operations.size(), 1u);
    EXPECT_EQ(p1.operations[0], op("x,y,z"));
    EXPECT_EQ(find_space_group("P 1")->operations, p1.operations);
}

TEST(SpaceGroup, TripletsInCcp4sUpperCaseForm) {
    const std::optional<space_group_setting> p21c = find_space_group("P 21/c");
    ASSERT_TRUE(p21c.has_value());
    std::set<std::string> triplets;
    for (const symmetry_op& o : p21c->operations) triplets.insert(ccp4_triplet(o));
    EXPECT_EQ(triplets,
              (std::set<std::string>{"X,Y,Z", "-X,Y+1/2,-Z+1/2", "-X,-Y,-Z", "X,-Y+1/2,Z+1/2"}));

    EXPECT_EQ(ccp4_triplet(op("-x+y,-x,z+2/3")), "-X+Y,-X,Z+2/3");
    EXPECT_EQ(ccp4_triplet(op("y+1/4,x+3/4,-z+1/4")), "Y+1/4,X+3/4,-Z+1/4");
    EXPECT_EQ(ccp4_triplet(op("x+1/3,y+2/3,z+1/6")), "X+1/3,Y+2/3,Z+1/6");
}

// The symbols of the real experiment files, read off the files by eye, and their groups.
TEST(SpaceGroup, RealExperimentFiles) {
    const std::filesystem::path folder = std::filesystem::path(PELD_SHARED_DATA) / "exp";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
    struct real_case {
        const char* file;
        int phase;
        const char* symbol;
        int number, ccp4;
    };
    const real_case cases[] = {
        {"A_SI3N4X.EXP", 1, "P 3 1 c", 159, 159}, {"A_SI3N4X.EXP", 2, "P 63/m", 176, 176},
        {"B_SI3N4X.EXP", 1, "P 63/m", 176, 176},  {"FAP.EXP", 1, "P 63/m", 176, 176},
        {"GARNET.EXP", 1, "I a 3 d", 230, 230},   {"IB3.EXP", 1, "I b 3", 206, 206},
        {"KRYPTONITE.EXP", 1, "P 21/c", 14, 14},  {"PBSO4N.EXP", 1, "P n m a", 62, 62},
        {"PBSO4X.EXP", 1, "P n m a", 62, 62},     {"SUCROSE.EXP", 1, "P 1 21 1", 4, 4},
        {"TOF1A-H.EXP", 1, "R -3 c", 167, 167},   {"TOF1A-H.EXP", 2, "F m 3 m", 225, 225},
        {"TOF1A-H.EXP", 3, "P 63 m c", 186, 186}, {"cpd2.exp", 1, "R -3 c", 167, 167},
        {"cpd2.exp", 2, "F m 3 m", 225, 225},     {"cpd2.exp", 3, "P 63 m c", 186, 186},
        {"cpd2.exp", 4, "P -3 m 1", 164, 164},
    };
    for (const real_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " phase " + std::to_string(c.phase));
        std::filebuf file;
        ASSERT_NE(file.open(folder / c.file, std::ios::in | std::ios::binary), nullptr);
        const std::optional<std::string> symbol = read_space_group_symbol(file, c.phase);
        ASSERT_TRUE(symbol.has_value());
        EXPECT_EQ(*symbol, c.symbol);
        const std::optional<space_group_setting> setting = find_space_group(*symbol);
        ASSERT_TRUE(setting.has_value());
        EXPECT_EQ(setting->number, c.number);
        EXPECT_EQ(setting->ccp4, c.ccp4);
    }
    // A phase the file does not have.
    std::filebuf file;
    ASSERT_NE(file.open(folder / "GARNET.EXP", std::ios::in | std::ios::binary), nullptr);
    EXPECT_FALSE(read_space_group_symbol(file, 2).has_value());
}

} // namespace
} // namespace peld
