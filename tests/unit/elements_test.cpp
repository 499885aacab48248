// Atomic numbers from the element field of GSAS atom records: the symbols of the real experiment
// files, ion forms, either case, and fields that name no element.
#include "model/elements.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace peld {
namespace {

struct element_case {
    std::string_view symbol;
    std::optional<int> number;
};

TEST(Elements, AtomicNumberOfEachSymbol) {
    const element_case cases[] = {
        {"H ", 1},    {"D ", 1},    {"B ", 5},  {"C ", 6},   {"N ", 7},
        {"O ", 8},    {"F ", 9},    {"NA", 11}, {"MG", 12},  {"AL", 13},
        {"SI", 14},   {"P ", 15},   {"S ", 16}, {"CA", 20},  {"FE", 26},
        {"ZN", 30},   {"Y ", 39},   {"SB", 51}, {"PB", 82},  {"U", 92},
        {"Si", 14},   {"si", 14},   {"o", 8},   {"O-2", 8},  {"O-", 8},
        {"FE+3", 26}, {"Fe3+", 26}, {" O", 8},  {"CS1", 55}, {"XE", 54},
        {"", {}},     {"  ", {}},   {"X ", {}}, {"Q ", {}},  {"OW", {}},
        {"-2", {}},   {"SIO", {}},  {"12", {}}, {"J", {}},   {std::string_view("\0O", 2), {}},
    };
    for (const element_case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol));
        EXPECT_EQ(atomic_number(c.symbol), c.number);
    }
}

} // namespace
} // namespace peld
