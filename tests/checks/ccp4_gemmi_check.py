#!/usr/bin/env python3
"""Reads a CCP4 map with gemmi and compares it with what the map should hold.

Usage: ccp4_gemmi_check.py MAP EXPECTED

EXPECTED is a text file of lines "key values...":
  cell a b c alpha beta gamma
  size NC NR NS            columns, rows, sections as stored
  axes MAPC MAPR MAPS
  start NCSTART NRSTART NSSTART
  sampling NX NY NZ
  point ix iy iz value     one line per map point, indices along x, y, z in grid units
                           (not yet wrapped into the cell), the value a 32-bit real printed
                           with 9 significant digits
Prints one line per mismatch and exits with 1 if there was any.
"""
import math
import sys

import gemmi

from expected_points import read_expected


def main(map_path, expected_path):
    expected = read_expected(expected_path, floats=("cell",))

    faults = []

    def check(what, got, want):
        if got != want:
            faults.append(f"{what}: got {got}, expected {want}")

    m = gemmi.read_ccp4_map(map_path)
    check("size", [m.header_i32(w) for w in (1, 2, 3)], expected["size"])
    check("grid as read", [m.grid.nu, m.grid.nv, m.grid.nw], expected["size"])
    check("axes", [m.header_i32(w) for w in (17, 18, 19)], expected["axes"])
    check("start", [m.header_i32(w) for w in (5, 6, 7)], expected["start"])
    check("sampling", [m.header_i32(w) for w in (8, 9, 10)], expected["sampling"])
    check("mode", m.header_i32(4), 2)
    check("space group", m.header_i32(23), 1)

    cell = m.grid.unit_cell
    got_cell = [cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma]
    for name, got, want in zip("a b c alpha beta gamma".split(), got_cell, expected["cell"]):
        if not math.isclose(got, want, rel_tol=1e-6):
            faults.append(f"cell {name}: got {got}, expected {want}")

    # The statistics of the header against those of the source values, worked out here.
    values = [p[3] for p in expected["point"]]
    n = len(values)
    mean = math.fsum(values) / n
    rms = math.sqrt(math.fsum((v - mean) ** 2 for v in values) / n)
    for name, word, want in (("dmin", 20, min(values)), ("dmax", 21, max(values)),
                             ("dmean", 22, mean), ("rms", 55, rms)):
        got = m.header_float(word)
        if not math.isclose(got, want, rel_tol=1e-6, abs_tol=1e-6):
            faults.append(f"{name}: got {got}, expected {want}")

    # gemmi lays the map out along x, y, z over the whole cell; every source point must be at
    # its place and nothing else may be filled.
    m.setup(float("nan"))
    grid = m.grid
    check("cell grid", [grid.nu, grid.nv, grid.nw], expected["sampling"])
    nx, ny, nz = expected["sampling"]
    for ix, iy, iz, value in expected["point"]:
        got = grid.get_value(ix % nx, iy % ny, iz % nz)
        if got != value:
            faults.append(f"value at ({ix}, {iy}, {iz}): got {got}, expected {value}")
    filled = sum(1 for p in grid if not math.isnan(p.value))
    check("points filled", filled, n)

    for fault in faults[:50]:
        print(fault)
    if faults:
        return 1
    print(f"{map_path}: {n} points as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
