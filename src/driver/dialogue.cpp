/*
 * Builds the usage text and carries out the question-and-answer start of an interactive run. The
 * map-type lines and the prompts come from the tables MAP_TYPES and FORMATS, while the format
 * options in the usage text are fixed. run_dialogue fills three settings in order: the experiment
 * name as typed, then the map type and the output format through ask_until_valid, which repeats a
 * question until its answer is recognised.
 */
#include "driver/dialogue.hpp"

#include "driver/console.hpp"
#include "model/formats.hpp"
#include "text/ascii_case.hpp"

#include <string>
#include <string_view>

namespace peld {

namespace {

constexpr std::string_view BANNER = "\n"
                                    "********************************************\n"
                                    "*                PELD V1.3                 *\n"
                                    "*     GSAS Fourier Map Data Extractor.     *\n"
                                    "*                                          *\n"
                                    "*   Outputs ASCII, WinGX, Marching Cubes   *\n"
                                    "*        and Project XD grid files.        *\n"
                                    "********************************************\n"
                                    "\n";

} // namespace

namespace {

constexpr std::string_view USAGE_FORMATS =
    "Command line options: peld [options] expnam\n"
    "-ascii # #.# Output expnam.txt ASCII file with integer precision #\n"
    "             and real #.# scale factor. E.g. -ascii 2 120.56\n"
    "-wingx       Output expnam.map WinGX format. \n"
    "-march       Output expnam.fou Marching Cubes format. \n"
    "-xd          Output expnam.grd Project XD format.\n";
// Must keep its two final newlines: help_text in program.cpp drops the last character of
// usage_text to lose the blank line.
constexpr std::string_view USAGE_END = "Defaults to FCLC input, ASCII precision 0 output if\n"
                                       "is an error while reading command line. \n\n";

} // namespace

std::string usage_text() {
    std::string text(USAGE_FORMATS);
    for (const map_type_row& row : MAP_TYPES) {
        text += row.spelling;
        // Pads the spelling to the 13 columns of the fixed lines above, so 5 characters get 8
        // spaces. Sizes are unsigned, so a spelling of 13 or more takes the other branch and gets
        // one space; 13 - 14 would wrap to a huge count.
        text.append(row.spelling.size() < 13 ? 13 - row.spelling.size() : 1, ' ');
        text += "Input Fourier file format is " + std::string(row.name) + ".\n";
    }
    return text + std::string(USAGE_END);
}

namespace {

// The map-type question and the menu of formats, from their tables.
std::string map_type_prompt() {
    return "Enter type of Fourier map the extract.\nType (" + map_type_names(" or ") + "): ";
}

std::string map_type_rejected() {
    return "Type must be one of " + map_type_names(" or ") + "\n\n";
}

std::string output_menu() {
    std::string menu = "Enter output format type.\nType     Description\n";
    for (const format_row& row : FORMATS) {
        if (!row.in_menu) continue;
        menu += row.menu_word;
        // The heading's second column starts at 9: a word of 5 characters gets 4 spaces, one of 9
        // or more gets a single space.
        menu.append(row.menu_word.size() < 9 ? 9 - row.menu_word.size() : 1, ' ');
        menu += std::string(row.menu_text) + "\n";
    }
    return menu + "Type: ";
}

std::string output_rejected() {
    return "Type must be one of " + menu_words(" or ") + "\n\n";
}

// Only the letters a to z change; every other byte stays as it is.
std::string upper_case(std::string word) {
    for (char& c : word) c = ascii_upper(c);
    return word;
}

// Asks until `recognise` knows the upper-cased answer.
template <class Recognise>
auto ask_until_valid(console& con, std::string_view prompt, std::string_view rejected,
                     Recognise recognise) {
    for (;;) {
        con.print(prompt);
        // The recogniser returns an optional, empty for an unknown word. The value is returned by
        // copy, so nothing refers to the optional after the loop ends.
        if (const auto answer = recognise(upper_case(con.read_word()))) return *answer;
        con.print(rejected);
    }
}

} // namespace

void run_dialogue(run_settings& settings, console& con) {
    con.print(BANNER);
    con.print(usage_text());
    con.print("Enter EXPNAM: ");
    // Kept in the case it was typed in, unlike the two answers below, since it becomes part of
    // file names.
    settings.expnam = con.read_word();
    // The prompt strings are temporaries that ask_until_valid sees only as views; they live until
    // this whole statement ends, so they last through every repeat of the question.
    settings.map_type =
        ask_until_valid(con, map_type_prompt(), map_type_rejected(),
                        [](const std::string& word) { return map_type_of_name(word); });
    con.print("\n");
    settings.output =
        ask_until_valid(con, output_menu(), output_rejected(),
                        [](const std::string& word) { return format_of_menu_word(word); });
    con.print("\n");
}

} // namespace peld
