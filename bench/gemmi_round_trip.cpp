// gemmi's own CCP4 round trip as one C++ process, the peer of `peld -ccp4` in the benchmark: the
// map read whole into gemmi's grid, its statistics (DMIN, DMAX, DMEAN, RMS) worked out again
// into the header, and the map written. gemmi/ccp4.hpp is wholly inline in the gemmi versions
// Debian ships (0.5.x), so nothing of gemmi's compiled library is linked.
//
//   gemmi_round_trip in.ccp4 out.ccp4
#include <gemmi/ccp4.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gemmi_round_trip in.ccp4 out.ccp4\n");
        return 2;
    }
    try {
        gemmi::Ccp4<float> map;
        map.read_ccp4_file(argv[1]);
        // What update_ccp4_header() does for the statistics, without its need of a grid in
        // x, y, z order (a map with sections along a is in another).
        map.hstats = gemmi::calculate_data_statistics(map.grid.data);
        map.set_header_float(20, static_cast<float>(map.hstats.dmin));
        map.set_header_float(21, static_cast<float>(map.hstats.dmax));
        map.set_header_float(22, static_cast<float>(map.hstats.dmean));
        map.set_header_float(55, static_cast<float>(map.hstats.rms));
        map.write_ccp4_map(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemmi_round_trip: %s\n", e.what());
        return 1;
    }
    return 0;
}
