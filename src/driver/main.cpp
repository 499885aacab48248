/*
 * Passes the arguments after the program name and the standard streams to run_peld, whose result
 * becomes the exit status.
 */
#include "driver/program.hpp"
#include "writers/output/interruption.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    peld::remove_output_on_interrupt();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return peld::run_peld(arguments, std::cin, std::cout, std::cerr);
}
