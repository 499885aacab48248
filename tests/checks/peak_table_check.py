#!/usr/bin/env python3
"""Checks the statistics in the header of a peak table against numpy and gemmi.

Usage: peak_table_check.py TABLE VALUES NS NR NC DS DR DC [CCP4MAP GEMMI]

VALUES is the map's grid as little-endian 32-bit reals, NS sections of NR rows of NC columns,
columns fastest. The distinct points are the first DS sections, DR rows and DC columns; numpy
works out their count, minimum, maximum, mean and RMS deviation in double precision, and each
must print as the table prints it (5 decimals). With CCP4MAP, peld's CCP4 file of a map without
repeated points, the values that `gemmi map` (the program GEMMI) reports for its data must be
those of the table to the digits that gemmi prints.
Prints one line per mismatch and exits with 1 if there was any.
"""
import re
import subprocess
import sys

import numpy


def table_header(path):
    """The "# key: value" lines of the header, as a script reads them."""
    header = {}
    with open(path) as f:
        for line in f:
            if not line.startswith("#"):
                break
            key, colon, value = line[1:].strip().partition(":")
            if colon:
                header[key.strip()] = value.strip()
    return header


def main(table, values, ns, nr, nc, ds, dr, dc, ccp4=None, gemmi="gemmi"):
    faults = []
    header = table_header(table)
    grid = numpy.fromfile(values, dtype="<f4").reshape(int(ns), int(nr), int(nc))
    distinct = grid[: int(ds), : int(dr), : int(dc)].astype(numpy.float64)
    mean = distinct.mean()
    expected = {
        "distinct points": str(distinct.size),
        "minimum": "%.5f" % distinct.min(),
        "maximum": "%.5f" % distinct.max(),
        "mean": "%.5f" % mean,
        "sigma": "%.5f" % numpy.sqrt(((distinct - mean) ** 2).mean()),
    }
    for key, want in expected.items():
        if header.get(key) != want:
            faults.append(f"numpy {key}: table {header.get(key)}, expected {want}")

    if ccp4:
        report = subprocess.run([gemmi, "map", ccp4], capture_output=True, text=True,
                                check=True).stdout
        # "Mean:   1.13337   1.13337": the header's statistics, then those of the data.
        for key, name in (("minimum", "Minimum"), ("maximum", "Maximum"), ("mean", "Mean"),
                          ("sigma", "RMS")):
            found = re.search(rf"^{name}:\s+(\S+)\s+(\S+)\s*$", report, re.M)
            if not found:
                faults.append(f"gemmi map prints no {name} line")
                continue
            data = found.group(2)
            decimals = len(data.partition(".")[2])
            mine = "%.*f" % (decimals, float(header.get(key, "nan")))
            if mine != data:
                faults.append(f"gemmi {key}: table {header.get(key)}, gemmi {data}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
