"""Times peld.read() of benchmark maps against gemmi.read_ccp4_map() of peld's CCP4 file of the
same map, both from the page cache, in one run, and checks that both give the same values.

    python_read.py RUNS EXPNAM...       (in the folder of the maps; EXPNAM.ccp4 beside each)

peld.read() is timed with its .array (the view of every value indexed along a, b, c), gemmi's
read with the grid as a numpy view. Prints one line per map: the median and fastest of RUNS
runs of each, and gemmi's median over peld's.
"""
import os
import statistics
import sys
import time

import gemmi
import numpy as np

import peld


def timed(runs, action):
    action()  # fills the page cache
    seconds = []
    for _ in range(runs):
        start = time.perf_counter()
        result = action()
        seconds.append(time.perf_counter() - start)
        del result
    return statistics.median(seconds), min(seconds)


def main(runs, names):
    for expnam in names:
        m = peld.read(expnam)
        ccp4 = gemmi.read_ccp4_map(expnam + ".ccp4")
        stored = np.array(ccp4.grid, copy=False)
        axes = [ccp4.header_i32(w) - 1 for w in (17, 18, 19)]
        same = np.array_equal(np.transpose(stored, np.argsort(axes)), m.array)
        del m, ccp4, stored

        peld_median, peld_fastest = timed(runs, lambda: peld.read(expnam).array)
        gemmi_median, gemmi_fastest = timed(
            runs, lambda: np.array(gemmi.read_ccp4_map(expnam + ".ccp4").grid, copy=False))
        size = os.path.getsize(expnam + ".fclc") / 1e6
        print(f"python read {expnam}: {size:.1f} MB map; peld.read {peld_median * 1e3:.1f} ms "
              f"(fastest {peld_fastest * 1e3:.1f}), gemmi.read_ccp4_map "
              f"{gemmi_median * 1e3:.1f} ms (fastest {gemmi_fastest * 1e3:.1f}) over {runs} runs; "
              f"gemmi/peld {gemmi_median / peld_median:.2f}; "
              f"{'same values' if same else 'VALUES DIFFER'}")
        if not same:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), sys.argv[2:]))
