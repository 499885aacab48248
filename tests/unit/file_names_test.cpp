// The path rule under both separator sets, so the Windows rules are checked on every build: the
// name is cut at the first "." of its last component, and only that component changes case.
#include "text/file_names.hpp"

#include "driver/command_line.hpp"
#include "driver/file_lookup.hpp"

#include <gtest/gtest.h>

namespace peld {
namespace {

TEST(FileNames, OnlyTheLastComponentIsCutAndCaseConverted) {
    const struct {
        std::string_view separators;
        std::string typed;
        std::string expnam;
        std::string upper_map;       // the second name tried for an FCLC map
        std::string lower_short_map; // the third
    } cases[] = {
        {WINDOWS_PATH_SEPARATORS, "C:\\GSAS\\Maps.D\\Run1.exp", "C:\\GSAS\\Maps.D\\Run1",
         "C:\\GSAS\\Maps.D\\RUN1.FCLC", "C:\\GSAS\\Maps.D\\run1.fcl"},
        {WINDOWS_PATH_SEPARATORS, "D:Run1.EXP", "D:Run1", "D:RUN1.FCLC", "D:run1.fcl"},
        {WINDOWS_PATH_SEPARATORS, "..\\Data.1/Run1", "..\\Data.1/Run1", "..\\Data.1/RUN1.FCLC",
         "..\\Data.1/run1.fcl"}, // both separators mixed
        {WINDOWS_PATH_SEPARATORS, "\\\\Server\\Share.X\\run.1.exp", "\\\\Server\\Share.X\\run",
         "\\\\Server\\Share.X\\RUN.FCLC", "\\\\Server\\Share.X\\run.fcl"},
        {WINDOWS_PATH_SEPARATORS, "Run1.fclc", "Run1", "RUN1.FCLC", "run1.fcl"},
        // Elsewhere "\" and ":" are characters of a file name like any other.
        {POSIX_PATH_SEPARATORS, "Maps.D\\Run1.exp", "Maps", "MAPS.FCLC", "maps.fcl"},
        {POSIX_PATH_SEPARATORS, "c:Run1", "c:Run1", "C:RUN1.FCLC", "c:run1.fcl"},
        {POSIX_PATH_SEPARATORS, "a\\B.c/Run1.exp", "a\\B.c/Run1", "a\\B.c/RUN1.FCLC",
         "a\\B.c/run1.fcl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string expnam = normalise_expnam(c.typed, c.separators);
        EXPECT_EQ(expnam, c.expnam);
        const auto names = fourier_map_file_names(expnam, map_type::fclc, c.separators);
        EXPECT_EQ(names[1], c.upper_map);
        EXPECT_EQ(names[2], c.lower_short_map);
    }
}

} // namespace
} // namespace peld
