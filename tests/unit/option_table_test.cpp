// The option and map-type tables: the defaults, bounds and columns that the command line, --help,
// the dialogue and the Python module all read.
#include "model/formats.hpp"
#include "model/options.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace peld {
namespace {

// The expected values are written out here instead of being read through option_default, so
// changing a default in the table fails this test until the number is changed here too.
TEST(OptionTable, TheWritersStartFromEachRowsDefault) {
    const writer_options o;
    EXPECT_EQ(o.ascii.precision, 0);
    EXPECT_EQ(o.ascii.scale, 1.0);
    EXPECT_FALSE(o.cell);
    EXPECT_EQ(o.peaks.sigma, 3.0);
    EXPECT_EQ(o.peaks.npeaks, 50);
    EXPECT_EQ(o.level_step, 1.0);
    EXPECT_TRUE(o.view_3d);
}

// Every value set here differs from the default checked in the test above (npeaks 7 against 50,
// view_3d 0 against true), so a setter that does nothing is caught. The checks wait until all
// seven setters have run on the same object, which also exposes one that writes into another
// option's field.
TEST(OptionTable, EachRowsSetterReachesItsOwnWriterOption) {
    writer_options o;
    option_info(option_id::precision).set(o, 4);
    option_info(option_id::scale).set(o, -2.5);
    // Flags go through the same numeric setter as the other options: 1 reads back as true, and the
    // 0 given to view_3d as false.
    option_info(option_id::cell).set(o, 1);
    option_info(option_id::sigma).set(o, 0.75);
    option_info(option_id::npeaks).set(o, 7);
    option_info(option_id::levels).set(o, 2.0);
    option_info(option_id::view_3d).set(o, 0);
    EXPECT_EQ(o.ascii.precision, 4);
    EXPECT_EQ(o.ascii.scale, -2.5);
    EXPECT_TRUE(o.cell);
    EXPECT_EQ(o.peaks.sigma, 0.75);
    EXPECT_EQ(o.peaks.npeaks, 7);
    EXPECT_EQ(o.level_step, 2.0);
    EXPECT_FALSE(o.view_3d);
    // The run's own options are kept by the command line, not the writers.
    EXPECT_EQ(option_info(option_id::phase).set, nullptr);
    // A null set is a valid entry, so code that walks the rows has to test it before calling.
    EXPECT_EQ(option_info(option_id::output_name).set, nullptr);
    EXPECT_EQ(option_info(option_id::verbose).set, nullptr);
}

TEST(OptionTable, BoundsTakeWhatEachKindAllows) {
    const double huge = std::numeric_limits<double>::infinity();
    struct bound_case {
        option_id id;
        // A double, so that numbers just outside the int range, such as 2147483648, reach
        // within_bounds unchanged.
        double number;
        bool taken;
    };
    // Whole-number options reject fractions and stop at the limits of a 32-bit int, each tested
    // with its neighbour one step outside. For sigma zero itself is excluded, yet 1e-300 passes;
    // infinity fails although it is positive. Precision includes both its ends, 0 and 6.
    const bound_case cases[] = {
        {option_id::npeaks, 1, true},
        {option_id::npeaks, 0, false},
        {option_id::npeaks, 2147483647.0, true},
        {option_id::npeaks, 2147483648.0, false},
        {option_id::npeaks, 1.5, false},
        {option_id::sigma, 1e-300, true},
        {option_id::sigma, 0, false},
        {option_id::sigma, huge, false},
        {option_id::levels, 1e300, true},
        {option_id::levels, -1, false},
        {option_id::phase, -2147483648.0, true},
        {option_id::phase, -2147483649.0, false},
        {option_id::phase, 0, true},
        {option_id::phase, 2.5, false},
        {option_id::precision, 0, true},
        {option_id::precision, 6, true},
        {option_id::precision, 7, false},
        {option_id::precision, -1, false},
    };
    for (const bound_case& c : cases)
        EXPECT_EQ(within_bounds(option_info(c.id), c.number), c.taken)
            << option_info(c.id).name << ' ' << c.number;
}

// The Python text depends on the option's kind, not just its value: sigma's 3 becomes "3.0" while
// npeaks' 50 stays "50", and flags become False or True.
TEST(OptionTable, DefaultsReadAsHelpAndPythonWriteThem) {
    EXPECT_EQ(option_number_text(option_default(option_id::sigma)), "3");
    EXPECT_EQ(option_number_text(option_default(option_id::npeaks)), "50");
    EXPECT_EQ(option_number_text(0.5), "0.5");
    EXPECT_EQ(python_default_text(option_info(option_id::sigma)), "3.0");
    EXPECT_EQ(python_default_text(option_info(option_id::npeaks)), "50");
    EXPECT_EQ(python_default_text(option_info(option_id::precision)), "0");
    EXPECT_EQ(python_default_text(option_info(option_id::scale)), "1.0");
    EXPECT_EQ(python_default_text(option_info(option_id::cell)), "False");
    EXPECT_EQ(python_default_text(option_info(option_id::view_3d)), "True");
}

TEST(MapTypeTable, DifferenceMapsAreDelfAndNfdf) {
    for (const map_type_row& row : MAP_TYPES)
        EXPECT_EQ(is_difference_map(row.name), row.name == "DELF" || row.name == "NFDF")
            << row.name;
    EXPECT_FALSE(is_difference_map("delf")); // record 1 names its type in capitals
    EXPECT_FALSE(is_difference_map(""));
}

// The argument replaces only the last comma; without it commas join all the names. The texts
// follow row order, so adding or moving a row changes them.
TEST(MapTypeTable, TheDialoguesListsComeFromTheRows) {
    EXPECT_EQ(map_type_names(" or "), "DELF, FOBS, FCLC, NFDF, PTSN or DPTS");
    EXPECT_EQ(map_type_names(), "DELF, FOBS, FCLC, NFDF, PTSN, DPTS");
    EXPECT_EQ(menu_words(" or "), "ASCII, WINGX, MARCH or XD");
}

} // namespace
} // namespace peld
