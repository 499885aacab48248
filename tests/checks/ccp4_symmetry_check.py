#!/usr/bin/env python3
"""Reads two CCP4 maps of one GSAS map with gemmi: peld's whole cell (-cell) and the map's own
grid, and compares them with the cell the GSAS map stands for.

Usage: ccp4_symmetry_check.py CELL_MAP OWN_MAP EXPECTED [GEMMI_PROGRAM]

EXPECTED is a text file of lines "key values...":
  group NAME               gemmi's name of the setting (e.g. "P 1 21/c 1")
  sampling NX NY NZ
  point ix iy iz value     one line for every grid point of the cell, indices along x, y, z;
                           the value a 32-bit real printed with 9 significant digits
Checks that
  - both maps say the setting's CCP4 number (ISPG) and list its operations as symmetry records;
  - gemmi reads the whole cell from CELL_MAP, with every point's expected value;
  - gemmi's own expansion of OWN_MAP by its space group (setup) fills every point of the cell
    with the same value as CELL_MAP;
  - `gemmi map` (when GEMMI_PROGRAM is given) names the space group of OWN_MAP, and finds no
    symmetry-equivalent points of CELL_MAP that differ.
Prints one line per mismatch and exits with 1 if there was any.
"""
import math
import struct
import subprocess
import sys

import gemmi

from expected_points import read_expected


def records_of(path):
    """ISPG and the symmetry records of a CCP4 map file, as gemmi operations."""
    with open(path, "rb") as f:
        data = f.read()
    ispg, nsymbt = struct.unpack_from("<2i", data, 88)
    records = [data[1024 + r:1024 + r + 80].decode("ascii").rstrip()
               for r in range(0, nsymbt, 80)]
    return ispg, records


def triplets(ops):
    return sorted(op.wrap().triplet() for op in ops)


def main(cell_path, own_path, expected_path, gemmi_program=None):
    expected = read_expected(expected_path, texts=("group",))
    sg = gemmi.find_spacegroup_by_name(expected["group"])
    faults = []

    def check(what, got, want):
        if got != want:
            faults.append(f"{what}: got {got}, expected {want}")

    for path in (cell_path, own_path):
        ispg, records = records_of(path)
        check(f"{path} ISPG", ispg, sg.ccp4)
        try:
            ops = [gemmi.Op(record) for record in records]
        except Exception as e:  # a record gemmi cannot parse
            faults.append(f"{path}: symmetry records not read: {e}")
            ops = []
        check(f"{path} first record", records[:1], ["X,Y,Z"])
        got, want = set(triplets(ops)), set(triplets(sg.operations()))
        if len(ops) != len(want) or got != want:
            faults.append(f"{path}: {len(ops)} symmetry records, {len(want)} operations; "
                          f"not in the group: {sorted(got - want)}, "
                          f"missing: {sorted(want - got)}")

    nx, ny, nz = expected["sampling"]
    points = expected["point"]
    check("points expected", len(points), nx * ny * nz)

    # The whole cell as peld wrote it: gemmi lays it along x, y, z.
    cell = gemmi.read_ccp4_map(cell_path)
    check("cell map space group", cell.grid.spacegroup.xhm() if cell.grid.spacegroup else None,
          sg.xhm())
    check("cell map size", [cell.header_i32(w) for w in (1, 2, 3)],
          sorted_by_axes(cell, [nx, ny, nz]))
    check("cell map start", [cell.header_i32(w) for w in (5, 6, 7)], [0, 0, 0])
    cell.setup(float("nan"))
    check("cell map grid", [cell.grid.nu, cell.grid.nv, cell.grid.nw], [nx, ny, nz])
    for ix, iy, iz, value in points:
        got = cell.grid.get_value(ix, iy, iz)
        if got != value:
            faults.append(f"cell map at ({ix}, {iy}, {iz}): got {got}, expected {value}")

    # gemmi's own expansion of the map's own grid, by the space group its header names.
    own = gemmi.read_ccp4_map(own_path)
    check("own map space group", own.grid.spacegroup.xhm() if own.grid.spacegroup else None,
          sg.xhm())
    own.setup(float("nan"))
    check("own map grid", [own.grid.nu, own.grid.nv, own.grid.nw], [nx, ny, nz])
    for ix, iy, iz, value in points:
        got = own.grid.get_value(ix, iy, iz)
        if not got == cell.grid.get_value(ix, iy, iz):  # NaN: no point of the map reached it
            faults.append(f"gemmi's expansion at ({ix}, {iy}, {iz}): got {got}, "
                          f"peld's -cell has {cell.grid.get_value(ix, iy, iz)}")

    if gemmi_program:
        summary = subprocess.run([gemmi_program, "map", own_path], capture_output=True,
                                 text=True).stdout
        line = next((l for l in summary.splitlines() if l.startswith("Space group:")), "")
        check("gemmi map", line.split(None, 2)[2:], [f"{sg.ccp4}  ({sg.xhm()})"])
        report = subprocess.run([gemmi_program, "map", "--check-symmetry", cell_path],
                                capture_output=True, text=True)
        if report.returncode != 0 or "differ" in report.stdout:
            faults.append(f"gemmi map --check-symmetry: {report.stdout}{report.stderr}")

    for fault in faults[:50]:
        print(fault)
    if faults:
        return 1
    print(f"{cell_path}, {own_path}: {len(points)} points of {sg.xhm()} as expected")
    return 0


def sorted_by_axes(m, sampling):
    """The counts along the map's columns, rows and sections of a whole cell."""
    return [sampling[m.header_i32(w) - 1] for w in (17, 18, 19)]


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
