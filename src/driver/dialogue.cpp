/*
 * Holds the interactive opening of a run: the fixed texts and the three questions that fill the
 * experiment name, map type and output format. The answers are read word by word through the
 * console, not line by line, so words typed ahead on one line answer the following questions in
 * order. The map type and format go through one asking loop, which differs only in its texts and
 * in the function that recognises the answer.
 */
#include "driver/dialogue.hpp"

#include "driver/console.hpp"
#include "model/formats.hpp"
#include "text/ascii_case.hpp"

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

// Stands outside the unnamed namespaces because the header declares it extern. That earlier
// declaration gives it external linkage; without it a constexpr variable at namespace scope would
// be local to this source file.
constexpr std::string_view USAGE =
    "Command line options: peld [options] expnam\n"
    "-ascii # #.# Output expnam.txt ASCII file with integer precision #\n"
    "             and real #.# scale factor. E.g. -ascii 2 120.56\n"
    "-wingx       Output expnam.map WinGX format. \n"
    "-march       Output expnam.fou Marching Cubes format. \n"
    "-xd          Output expnam.grd Project XD format.\n"
    "-delf        Input Fourier file format is DELF.\n"
    "-fobs        Input Fourier file format is FOBS.\n"
    "-fclc        Input Fourier file format is FCLC.\n"
    "-nfdf        Input Fourier file format is NFDF.\n"
    "-ptsn        Input Fourier file format is PTSN.\n"
    "-dpts        Input Fourier file format is DPTS.\n"
    "Defaults to FCLC input, ASCII precision 0 output if\n"
    "is an error while reading command line. \n\n";

namespace {

constexpr std::string_view MAP_TYPE_PROMPT = "Enter type of Fourier map the extract.\n"
                                             "Type (DELF, FOBS, FCLC, NFDF, PTSN or DPTS): ";
constexpr std::string_view MAP_TYPE_REJECTED =
    "Type must be one of DELF, FOBS, FCLC, NFDF, PTSN or DPTS\n\n";

constexpr std::string_view OUTPUT_MENU = "Enter output format type.\n"
                                         "Type     Description\n"
                                         "ASCII    Plain ASCII dump\n"
                                         "WINGX    WinGX map format (binary)\n"
                                         "MARCH    Marching Cube format (text)\n"
                                         "XD       Project XD *.grd format (text)\n"
                                         "Type: ";
constexpr std::string_view OUTPUT_REJECTED = "Type must be one of ASCII, WINGX, MARCH or XD\n\n";

// Only the letters a to z change; every other byte stays as it is.
std::string upper_case(std::string word) {
    // The word was passed by value, so the caller's text is untouched. Fclc becomes FCLC, which
    // lets the recognisers be given upper case alone.
    for (char& c : word) c = ascii_upper(c);
    return word;
}

// Asks until `recognise` knows the upper-cased answer.
template <class Recognise>
auto ask_until_valid(console& con, std::string_view prompt, std::string_view rejected,
                     Recognise recognise) {
    // Each pass consumes one word, so a rejected answer is never tested twice: after "foo fclc" on
    // one line, foo is rejected and the repeated question takes fclc at once. End of input ends
    // the run inside read_word, which keeps the loop from spinning.
    for (;;) {
        con.print(prompt);
        if (const auto answer = recognise(upper_case(con.read_word()))) return *answer;
        con.print(rejected);
    }
}

} // namespace

// Only the name, map type and output format are assigned; the other settings keep what the caller
// put there. The name is stored in the case typed, as the file lookup starts from it. Being a
// single word, it cannot hold a blank: "my run" gives the name my and leaves run as the first
// answer to the map type question.
void run_dialogue(run_settings& settings, console& con) {
    con.print(BANNER);
    con.print(USAGE);
    con.print("Enter EXPNAM: ");
    settings.expnam = con.read_word();
    settings.map_type =
        ask_until_valid(con, MAP_TYPE_PROMPT, MAP_TYPE_REJECTED,
                        [](const std::string& word) { return map_type_of_name(word); });
    con.print("\n");
    settings.output =
        ask_until_valid(con, OUTPUT_MENU, OUTPUT_REJECTED,
                        [](const std::string& word) { return format_of_menu_word(word); });
    con.print("\n");
}

} // namespace peld
