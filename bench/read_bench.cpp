// Times read_fourier_map alone on one map, read again and again from the page cache, and reports
// the median time and the rate in GB/s of the map file's bytes.
//
//   read_bench expnam [runs]      (reads expnam.fclc; 20 runs by default)
#include "driver/file_lookup.hpp"
#include "input/map_reader.hpp"
#include "model/fatal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_bench expnam [runs]\n");
        return 2;
    }
    const std::string expnam = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    std::string file;
    for (const std::string& name : peld::fourier_map_file_names(expnam, peld::map_type::fclc))
        if (file.empty() && std::filesystem::exists(name)) file = name;
    std::error_code error;
    const auto bytes = file.empty() ? 0 : std::filesystem::file_size(file, error);
    if (file.empty() || error) {
        std::fprintf(stderr, "read_bench: no map for %s\n", expnam.c_str());
        return 1;
    }

    std::vector<double> seconds;
    double checksum = 0;
    try {
        for (int run = 0; run <= runs; ++run) { // the first run only fills the page cache
            const auto start = std::chrono::steady_clock::now();
            std::filebuf map_file;
            map_file.open(file, std::ios::in | std::ios::binary);
            const peld::fourier_map map = peld::read_fourier_map(map_file);
            const auto end = std::chrono::steady_clock::now();
            if (run > 0) seconds.push_back(std::chrono::duration<double>(end - start).count());
            for (const peld::map_section& section : map.sections)
                if (!section.values.empty()) checksum += section.values.back();
        }
    } catch (const peld::fatal_error& fault) {
        std::fputs(fault.text.c_str(), stderr);
        return 1;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("read_fourier_map %s: %.1f MB, median %.2f ms (fastest %.2f ms) over %d runs, "
                "%.2f GB/s (checksum %g)\n",
                file.c_str(), bytes / 1e6, median * 1e3, seconds.front() * 1e3, runs,
                bytes / median / 1e9, checksum);
    return 0;
}
