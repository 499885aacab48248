// Where the time of reading a map as peld.read() reads it goes: each part of read_run_inputs
// timed alone, again and again from the page cache, with the floors it cannot go below.
//
//   read_parts expnam [runs]      (in the folder of expnam.fclc and expnam.exp; 21 runs)
//
// The parts: the search for the map under its four names (open_fourier_map), its header, its
// sections read into one block, the experiment file with the phase's space group (choose_crystal
// as a -ccp4 run asks for it) and without; the floors: the block allocated and written once
// (the page faults of fresh memory), and the map file's bytes read in one read() into memory
// already touched. Prints the median of each in milliseconds.
#include "driver/console.hpp"
#include "driver/crystal_choice.hpp"
#include "driver/file_lookup.hpp"
#include "input/map_reader.hpp"
#include "model/fatal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

double median_ms(int runs, const std::function<void()>& part) {
    part(); // fills the page cache
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        part();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_parts expnam [runs]\n");
        return 2;
    }
    const std::string expnam = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    try {
        std::filebuf probe;
        const std::string name = peld::open_fourier_map(probe, expnam, peld::map_type::fclc);
        const auto [header, layout] = peld::read_map_header(probe);
        const std::size_t values = static_cast<std::size_t>(std::max(header.nxyzt[2], 0)) *
                                   static_cast<std::size_t>(std::max(header.nrho, 0));
        const auto file_size = static_cast<std::size_t>(probe.pubseekoff(0, std::ios::end));
        probe.close();

        volatile float sink = 0;
        const double search = median_ms(runs, [&] {
            std::filebuf file;
            peld::open_fourier_map(file, expnam, peld::map_type::fclc);
        });
        const double head = median_ms(runs, [&] {
            std::filebuf file;
            file.open(name, std::ios::in | std::ios::binary);
            peld::read_map_header(file);
        });
        const double sections = median_ms(runs, [&] {
            std::filebuf file;
            file.open(name, std::ios::in | std::ios::binary);
            const auto [h, l] = peld::read_map_header(file);
            const auto read = peld::read_map_sections(file, h, l);
            if (!read.empty()) sink = read.back().values.back();
        });
        const auto crystal = [&](bool symmetry) {
            return median_ms(runs, [&, symmetry] {
                std::istringstream no_input;
                std::ostream no_output(nullptr);
                peld::console con(no_input, no_output);
                peld::phase_request request;
                request.map_phase = header.phase;
                request.symmetry = symmetry;
                request.warn = [](std::string_view) {};
                peld::choose_crystal(expnam, true, request, con);
            });
        };
        const double with_symmetry = crystal(true), without_symmetry = crystal(false);
        const double fresh = median_ms(runs, [&] {
            const auto block = std::make_unique_for_overwrite<float[]>(values);
            std::memset(block.get(), 0, 4 * values);
            sink = block[values / 2];
        });
        std::vector<char> touched(file_size);
        const double floor = median_ms(runs, [&] {
            std::FILE* f = std::fopen(name.c_str(), "rb");
            if (f == nullptr || std::fread(touched.data(), 1, file_size, f) != file_size)
                throw std::runtime_error("cannot read " + name);
            std::fclose(f);
        });
        std::printf("read_parts %s (%.1f MB, %d runs, medians in ms): file search %.3f, header "
                    "%.3f, sections %.3f, experiment file with symmetry %.3f (without %.3f); "
                    "floors: fresh block written %.3f, file read into touched memory %.3f\n",
                    expnam.c_str(), static_cast<double>(file_size) / 1e6, runs, search, head,
                    sections, with_symmetry, without_symmetry, fresh, floor);
    } catch (const peld::fatal_error& fault) {
        std::fputs(fault.text.c_str(), stderr);
        return 1;
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "read_parts: %s\n", fault.what());
        return 1;
    }
    return 0;
}
