# Loads a CCP4 map into PyMOL, run without a window: pymol -cq pymol_map_check.py -- MAP EXPECTED
#
# EXPECTED is a text file of lines "key values...":
#   cell a b c alpha beta gamma
#   group NAME                 the space group PyMOL should report
#   points NX NY NZ            the map's points along x, y, z
#   extent x0 y0 z0 x1 y1 z1   the Cartesian corners of the map in A (a along x, b in the x-y
#                              plane), its first point and its last
#   point ix iy iz value       the value at each point, a 32-bit real with 9 significant digits
# Prints one line "fault: ..." per mismatch, and "pymol check: ok" when there is none (PyMOL's
# exit status does not tell).
import math
import struct
import sys

from pymol import cmd


def float32(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def main(map_path, expected_path):
    expected = {"point": []}
    with open(expected_path) as f:
        for line in f:
            key, *fields = line.split()
            if key == "point":
                expected["point"].append(
                    (int(fields[0]), int(fields[1]), int(fields[2]), float32(fields[3])))
            elif key == "group":
                expected[key] = " ".join(fields)
            elif key == "points":
                expected[key] = [int(x) for x in fields]
            else:
                expected[key] = [float(x) for x in fields]
    faults = []

    # PyMOL scales a CCP4 map to mean 0 and deviation 1 on loading unless told not to.
    cmd.set("normalize_ccp4_maps", 0)
    cmd.load(map_path, "cell", format="ccp4")
    if "cell" not in cmd.get_names("objects") or cmd.get_type("cell") != "object:map":
        print(f"fault: PyMOL did not load {map_path} as a map")
        return
    symmetry = cmd.get_symmetry("cell")
    for got, want, name in zip(symmetry[:6], expected["cell"], "a b c alpha beta gamma".split()):
        if not math.isclose(got, want, rel_tol=1e-5):
            faults.append(f"cell {name}: {got}, expected {want}")
    if symmetry[6] != expected["group"]:
        faults.append(f"space group: {symmetry[6]!r}, expected {expected['group']!r}")

    (x0, y0, z0), (x1, y1, z1) = cmd.get_extent("cell")
    for got, want, name in zip((x0, y0, z0, x1, y1, z1), expected["extent"],
                               "x0 y0 z0 x1 y1 z1".split()):
        if abs(got - want) > 1e-3:
            faults.append(f"extent {name}: {got}, expected {want}")

    field = cmd.get_volume_field("cell")
    shape = list(field.shape)
    if shape != expected["points"]:
        faults.append(f"points along x, y, z: {shape}, expected {expected['points']}")
    else:
        for ix, iy, iz, value in expected["point"]:
            got = float(field[ix][iy][iz])
            if got != value:
                faults.append(f"value at ({ix}, {iy}, {iz}): {got}, expected {value}")

    for fault in faults[:50]:
        print(f"fault: {fault}")
    if not faults:
        print(f"pymol check: ok, {len(expected['point'])} points")


main(*sys.argv[1:3])
