#include "driver/dialogue.hpp"

#include "ascii_case.hpp"
#include "driver/console.hpp"
#include "input/fourier_map.hpp"

#include <algorithm>
#include <array>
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
constexpr std::array<std::string_view, 4> OUTPUT_TYPES = {"ASCII", "WINGX", "MARCH", "XD"};

// Only the letters a to z change; every other byte stays as it is.
std::string upper_case(std::string word) {
    for (char& c : word) c = ascii_upper(c);
    return word;
}

template <std::size_t N>
std::string ask_until_valid(console& con, std::string_view prompt, std::string_view rejected,
                            const std::array<std::string_view, N>& valid) {
    for (;;) {
        con.print(prompt);
        std::string answer = upper_case(con.read_word());
        if (std::find(valid.begin(), valid.end(), answer) != valid.end()) return answer;
        con.print(rejected);
    }
}

} // namespace

void run_dialogue(run_settings& settings, console& con) {
    con.print(BANNER);
    con.print(USAGE);
    con.print("Enter EXPNAM: ");
    settings.expnam = con.read_word();
    settings.map_type = ask_until_valid(con, MAP_TYPE_PROMPT, MAP_TYPE_REJECTED, MAP_TYPES);
    con.print("\n");
    settings.output_type = ask_until_valid(con, OUTPUT_MENU, OUTPUT_REJECTED, OUTPUT_TYPES);
    con.print("\n");
}

} // namespace peld
