// The WinGX map, decoded field by field from the bytes written.
#include "map_builder.hpp"
#include "model/little_endian.hpp"
#include "run_binary.hpp"
#include "write_in_memory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace peld {
namespace {

// The header comes in by value, so filling in its axes leaves the caller's copy alone. The result
// of axes_of_msect is dereferenced unchecked, so msect must be a value it has axes for; the tests
// here pass 2 and 3.
std::string write_map(const crystal_model& model, map_header header,
                      const std::vector<map_section>& sections) {
    header.axes = *axes_of_msect(header.msect);
    return test::written(output_format::wingx, {header, {}, sections}, model);
}

// Nothing checks the range, so each test asserts the size of the bytes, which ends the test on a
// mismatch, before it reads at fixed offsets.
std::int32_t int_at(const std::string& bytes, std::size_t at) {
    return decode_i32_le(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

float float_at(const std::string& bytes, std::size_t at) {
    return decode_f32_le(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

TEST(WingxMap, LaysOutHeaderTransposedSectionsAndAtoms) {
    crystal_model model;
    model.cell = {7.1f, 8.3f, 9.7f, 78, 84, 69};
    model.atoms = {{"O ", "O1         ", 0.125f, -0.5f, 1.0f / 3.0f, 1},
                   {"CA", "CA12345678 ", 0.75f, 0.0f, 0.5f, 1}};
    model.natoms = 2;
    map_header header;
    // The file holds the reciprocals of these counts: 3, 10 and 0 must come out as 1/3, 0.1 and
    // infinity, so the zero is divided by, not refused.
    header.nxyzi = {3, 10, 0};
    header.nxyzo = {-4, 5, 6};
    header.nxyzt = {3, 2, 2};
    header.msect = 2;
    header.nrho = 7; // one value more than a section needs: it is not written
    header.rmax = 9.5f, header.rmin = -2.25f;
    // A section needs 3 x 2 = 6 values. The seventh, 99, would upset both the size and the order
    // checked below if it were written.
    const std::vector<map_section> sections = {{{0, 1, 2, 3, 4, 5, 99}, {}},
                                               {{10, 11, 12, 13, 14, 15, 99}, {}}};
    const std::string bytes = write_map(model, header, sections);

    // The header takes 76 bytes, the 12 values 48, the atom count 4 and each atom 20 (an 8-byte
    // label and three floats): 168 in all.
    ASSERT_EQ(bytes.size(), 76u + 4 * 3 * 2 * 2 + 4 + 20 * 2);
    EXPECT_EQ(int_at(bytes, 0), 3);
    EXPECT_EQ(int_at(bytes, 4), 2);
    EXPECT_EQ(int_at(bytes, 8), 2);
    EXPECT_EQ(float_at(bytes, 12), 1.0f / 3.0f); // rounded to float
    EXPECT_EQ(float_at(bytes, 16), 0.1f);
    EXPECT_EQ(float_at(bytes, 20), std::numeric_limits<float>::infinity());
    const float cell[] = {7.1f, 8.3f, 9.7f, 78, 84, 69};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(float_at(bytes, 24 + 4 * i), cell[i]);
    EXPECT_EQ(int_at(bytes, 48), -4);
    EXPECT_EQ(int_at(bytes, 52), 5);
    EXPECT_EQ(int_at(bytes, 56), 6);
    EXPECT_EQ(int_at(bytes, 60), 2);        // msect as read
    EXPECT_EQ(int_at(bytes, 64), 1);        // always 1
    EXPECT_EQ(float_at(bytes, 68), -2.25f); // rmin before rmax
    EXPECT_EQ(float_at(bytes, 72), 9.5f);
    // Down each column in turn: positions 0, 3, 1, 4, 2, 5 of every section.
    const float order[] = {0, 3, 1, 4, 2, 5, 10, 13, 11, 14, 12, 15};
    // With 3 columns, column c of row r sits at c + 3 r in memory, while the file runs through r
    // first. So i = 3 is column 1, row 1: position 4.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(float_at(bytes, 76 + 4 * i), order[i]) << i;
    EXPECT_EQ(int_at(bytes, 124), 2);
    // The explicit length of 8 keeps the closing zero in the expected string; without it the
    // string would end before that byte.
    EXPECT_EQ(bytes.substr(128, 8), std::string("O1     \0", 8)); // two letters, five blanks, zero
    EXPECT_EQ(float_at(bytes, 136), 0.125f);
    EXPECT_EQ(float_at(bytes, 140), -0.5f);
    EXPECT_EQ(float_at(bytes, 144), 1.0f / 3.0f);
    EXPECT_EQ(bytes.substr(148, 8), std::string("CA12345\0", 8)); // the first seven only
    EXPECT_EQ(float_at(bytes, 156), 0.75f);
}

TEST(WingxMap, ZeroStateAndEmptyCountsEndRightAfterTheAtomCount) {
    crystal_model model;
    map_header header;
    header.nxyzi = {2, 2, 2};
    // One count of zero leaves no values at all, so the atom count follows the header directly: 76
    // + 4 = 80 bytes.
    header.nxyzt = {0, 2, 1};
    header.msect = 3;
    const std::vector<map_section> one_empty_section(1);
    std::string bytes = write_map(model, header, one_empty_section);
    ASSERT_EQ(bytes.size(), 80u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(float_at(bytes, 24 + 4 * i), 0.0f);
    EXPECT_EQ(int_at(bytes, 0), 0); // the header keeps the count
    EXPECT_EQ(int_at(bytes, 76), 0);

    // A negative count is written as it stands, but no atom records follow it, so the size stays
    // at 80.
    model.natoms = -5;
    bytes = write_map(model, header, one_empty_section);
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(int_at(bytes, 76), -5);
}

// Several sections through the built program: the values of the map file, transposed.
TEST(WingxMap, BatchRunConvertsAMapOfSeveralSections) {
    test::temp_folder folder;
    test::map_spec source = test::numbered_map({4, 3, 5}, 1, 136);
    test::write_file(folder.file("run1.fclc"), test::build_map(source));
    const test::run_result run = test::run_binary(folder.path(), {"-w", "run1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = test::read_file(folder.file("run1.map"));
    ASSERT_EQ(bytes.size(), 76u + 4 * 60 + 4);
    // The offset runs on across sections. For s = 2, column 1, row 2 it is 76 + 4 (24 + 3 + 2) =
    // 192, where 200 + 1 + 8 = 209 is expected.
    std::size_t at = 76;
    for (int s = 0; s < 5; ++s)
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row, at += 4)
                ASSERT_EQ(float_at(bytes, at), 100.0f * s + column + 4 * row);
    EXPECT_EQ(int_at(bytes, 60), 1);
}

// A real experiment file: the cell and all 45 atoms of SUCROSE.EXP follow the values.
TEST(WingxMap, BatchRunCarriesTheCellAndAtomsOfARealExperimentFile) {
    const std::filesystem::path sucrose =
        std::filesystem::path(PELD_SHARED_DATA) / "exp" / "SUCROSE.EXP";
    if (!std::filesystem::exists(sucrose)) GTEST_SKIP() << "no " << sucrose;
    test::temp_folder folder;
    // The copy takes the lower-case base name given on the command line, which the map file
    // shares.
    std::filesystem::copy_file(sucrose, folder.file("sucrose.exp"));
    test::write_file(folder.file("sucrose.fobs"),
                     test::build_map(test::numbered_map({3, 4, 6}, 2, 140)));
    const test::run_result run = test::run_binary(folder.path(), {"-fobs", "-wingx", "sucrose"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = test::read_file(folder.file("sucrose.map"));
    // The 3 x 4 x 6 = 72 values end at byte 364, where the atom count stands; the first atom
    // record starts 4 bytes later.
    const std::size_t atoms = 76 + 4 * 72;
    ASSERT_EQ(bytes.size(), atoms + 4 + 20 * 45);
    const float cell[] = {10.863168f, 8.703946f, 7.757701f, 90.0f, 102.9426f, 90.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(float_at(bytes, 24 + 4 * i), cell[i]);
    EXPECT_EQ(float_at(bytes, 76 + 4 * 71), 500.0f + 2 + 3 * 3); // last column, last row
    EXPECT_EQ(int_at(bytes, atoms), 45);
    EXPECT_EQ(bytes.substr(atoms + 4, 8), std::string("O1     \0", 8));
    EXPECT_EQ(float_at(bytes, atoms + 12), -0.164254f);
    EXPECT_EQ(float_at(bytes, atoms + 16), -0.157852f);
    EXPECT_EQ(float_at(bytes, atoms + 20), 0.607290f);
    // Atom 45 lies 44 records after the first, so checking it as well confirms the 20-byte step
    // over the whole list.
    const std::size_t last = atoms + 4 + 20 * 44;
    EXPECT_EQ(bytes.substr(last, 8), std::string("H611   \0", 8));
    EXPECT_EQ(float_at(bytes, last + 8), -0.367200f);
    EXPECT_EQ(float_at(bytes, last + 12), -0.488100f);
    EXPECT_EQ(float_at(bytes, last + 16), 0.880500f);
}

} // namespace
} // namespace peld
