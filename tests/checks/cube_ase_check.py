#!/usr/bin/env python3
"""Reads a Gaussian cube file with ASE and compares it with what it should hold.

Usage: cube_ase_check.py CUBE EXPECTED

EXPECTED is a text file of lines "key values...":
  cell a b c alpha beta gamma    the unit cell, Angstrom and degrees
  axis AXIS DIVISIONS            one line per cube axis, first to last: the cell axis it follows
                                 (0 a, 1 b, 2 c) and the grid divisions of that edge
  origin fa fb fc                the first point, fractional
  atom Z fa fb fc                one line per atom, any order, fractional
  op r11 r12 r13 r21 ... r33 t1 t2 t3
                                 a symmetry operation, the translation in 24ths; every grid point
                                 and its image must hold the same value (optional)
  value v                        the values in the cube's order, as 32-bit reals printed with 9
                                 significant digits; each must read back as its "%.5E" form

The Cartesian axes are those of the cell matrices: a along x, b in the plane of a and x, y.
Prints one line per mismatch and exits with 1 if there was any.
"""
import math
import struct
import sys

import numpy as np
from ase.io.cube import read_cube, read_cube_data

TOLERANCE = 1e-5  # Angstrom


def float32(text):
    """The 32-bit real that the text names (9 digits name it; as a double they may not)."""
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def cell_vectors(a, b, c, alpha, beta, gamma):
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    sg = math.sin(math.radians(gamma))
    cy = c * (ca - cb * cg) / sg
    return np.array([[a, 0.0, 0.0],
                     [b * cg, b * sg, 0.0],
                     [c * cb, cy, math.sqrt(c * c - (c * cb) ** 2 - cy * cy)]])


def main(cube_path, expected_path):
    axes, atoms, ops, values = [], [], [], []
    cell = origin = None
    with open(expected_path) as f:
        for line in f:
            key, *fields = line.split()
            if key == "cell":
                cell = [float(x) for x in fields]
            elif key == "axis":
                axes.append((int(fields[0]), int(fields[1])))
            elif key == "origin":
                origin = np.array([float(x) for x in fields])
            elif key == "atom":
                atoms.append((int(fields[0]), np.array([float(x) for x in fields[1:]])))
            elif key == "op":
                numbers = [int(x) for x in fields]
                ops.append((np.array(numbers[:9]).reshape(3, 3), np.array(numbers[9:]) / 24))
            elif key == "value":
                values.append(float32(fields[0]))

    faults = []
    edges = cell_vectors(*cell)
    data, structure = read_cube_data(cube_path)
    with open(cube_path) as f:
        ase_origin = read_cube(f)["origin"]  # read_cube_data does not return it

    # ASE makes its cell of the voxel vectors times the point counts; a cell edge is the voxel
    # vector times the divisions of that edge.
    shape = data.shape
    for i, (axis, divisions) in enumerate(axes):
        recovered = structure.cell[i] / shape[i] * divisions
        error = np.abs(recovered - edges[axis]).max()
        if error > TOLERANCE:
            faults.append(f"cube axis {i + 1}: edge {recovered}, expected {edges[axis]}")

    want_origin = origin @ edges
    if np.abs(ase_origin - want_origin).max() > TOLERANCE:
        faults.append(f"origin {ase_origin}, expected {want_origin}")

    got_atoms = list(zip(structure.numbers, structure.positions))
    if len(got_atoms) != len(atoms):
        faults.append(f"{len(got_atoms)} atoms, expected {len(atoms)}")
    for number, fractional in atoms:
        want = fractional @ edges
        match = [k for k, (z, p) in enumerate(got_atoms)
                 if z == number and np.abs(p - want).max() <= TOLERANCE]
        if match:
            got_atoms.pop(match[0])
        else:
            faults.append(f"no atom {number} at {want}")

    if data.size != len(values):
        faults.append(f"{data.size} values, expected {len(values)}")
    else:
        flat = data.reshape(-1)
        for n, v in enumerate(values):
            if flat[n] != float("%.5E" % v):
                faults.append(f"value {n}: {flat[n]}, expected {'%.5E' % v}")

    # Symmetry: the value at every point equals the value at each of its images. The grid
    # indices of the cube's axes are turned into fractions along a, b, c and back.
    if ops:
        n = [axes[i][1] for i in range(3)]
        index = np.indices(shape).reshape(3, -1)
        fractional = np.zeros((3, index.shape[1]))
        for i in range(3):
            fractional[axes[i][0]] = index[i] / n[i] + origin[axes[i][0]]
        for rot, tran in ops:
            image = rot @ fractional + tran[:, None]
            image_index = []
            for i in range(3):
                g = image[axes[i][0]] * n[i] - origin[axes[i][0]] * n[i]
                g = np.round(g).astype(int) % n[i]
                image_index.append(g)
            if any(s != m for s, m in zip(shape, n)):
                faults.append("symmetry check needs the whole cell")
                break
            images = data[tuple(image_index)]
            unequal = np.count_nonzero(images != data.reshape(-1))
            if unequal:
                faults.append(f"operation {rot.tolist()} {tran.tolist()}: {unequal} points differ")

    for fault in faults[:50]:
        print(fault)
    if faults:
        return 1
    print(f"{cube_path}: {len(atoms)} atoms, {data.size} values as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
