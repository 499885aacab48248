/*
 * Holds the program's expected screen output as string constants, with no logic of its own. A test
 * can join them in the order a run prints them and compare the result with the captured text, so
 * each space and line break counts. Questions end in a colon and a space with no line break, while
 * the banner and the rejections end in a blank line. Being inline, each constant is one object
 * shared by the sources that include it.
 */
#pragma once
// What the interactive start of a run prints, written out once for the dialogue tests and the
// end-to-end tests of the binary.
#include <string>

namespace peld::test::dialogue_texts {

// Starts with a line break, so a blank line precedes the box. The -wingx and -march lines and the
// last sentence end in a space before the line break; an editor that trims it changes the expected
// text.
inline const std::string INTRODUCTION =
    "\n"
    "********************************************\n"
    "*                PELD V1.3                 *\n"
    "*     GSAS Fourier Map Data Extractor.     *\n"
    "*                                          *\n"
    "*   Outputs ASCII, WinGX, Marching Cubes   *\n"
    "*        and Project XD grid files.        *\n"
    "********************************************\n"
    "\n"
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
    "is an error while reading command line. \n"
    "\n";
inline const std::string EXPNAM = "Enter EXPNAM: ";
inline const std::string MAP_TYPE = "Enter type of Fourier map the extract.\n"
                                    "Type (DELF, FOBS, FCLC, NFDF, PTSN or DPTS): ";
// Has no line break in front: joined after MAP_TYPE, it continues on the line of the question, as
// piped input echoes no Enter.
inline const std::string MAP_TYPE_REJECTED =
    "Type must be one of DELF, FOBS, FCLC, NFDF, PTSN or DPTS\n\n";
// Says "Marching Cube" where INTRODUCTION says "Marching Cubes", so neither text can be built from
// the other.
inline const std::string MENU = "Enter output format type.\n"
                                "Type     Description\n"
                                "ASCII    Plain ASCII dump\n"
                                "WINGX    WinGX map format (binary)\n"
                                "MARCH    Marching Cube format (text)\n"
                                "XD       Project XD *.grd format (text)\n"
                                "Type: ";
inline const std::string MENU_REJECTED = "Type must be one of ASCII, WINGX, MARCH or XD\n\n";

// The later questions of an interactive run.
inline const std::string OUTPUT_FILE = "Enter output file name: ";
// The range 0-6 is only wording here; a change of the accepted limits has to be matched by hand.
inline const std::string PRECISION =
    "Enter precision with which to output ascii density data (0-6): ";
inline const std::string SCALE = "Enter scale factor to multiply density data by: ";

} // namespace peld::test::dialogue_texts
