"""What GSAS files hold, decoded here from their bytes, independently of peld.

A Fourier map is fixed-length records of a length the file does not store: record 1 holds the
phase name (66 bytes), the title (66) and the map type (4), then zero fill, so the record length
is where the first non-zero word after byte 136 begins. Record 2: nxyzi, nxyzo, nxyzt (three
words each, per grid direction: across, down, sections), msect, nrho, rmax, rmin, srho. Every
section starts on a record boundary of its own and takes ceil((4 nrho + 8) / record) records,
one more when that is an exact multiple of two or more. The words are little-endian unless the
map comes from a big-endian machine, whose msect reads as no axis otherwise.

msect is the cell axis of the sections (1 a, 2 b, 3 c); across and down follow the next two in
cyclic order: msect 1 runs across b and down c, msect 2 across c and down a, msect 3 across a
and down b.

An experiment file is 80-column records; a phase's cell is in its "CRSn  ABC" and "CRSn  ANGLES"
records (three fields from column 13), its atoms in "CRSn  AT  kA" records (element in columns
15-16, x, y, z and occupancy in four fields of ten from column 23, the label in 63-72; columns
counted from 1).
"""
import struct

import numpy as np

# The cell axis (0 a, 1 b, 2 c) of each grid direction (across, down, sections), by msect.
AXES_OF_MSECT = {1: (1, 2, 0), 2: (2, 0, 1), 3: (0, 1, 2)}


def text(field):
    return field.split(b"\0")[0].decode("latin-1")


def decode_map(path):
    """The header fields and, indexed [a, b, c], every stored value of a GSAS map file."""
    data = open(path, "rb").read()
    record = 136
    while struct.unpack_from("<I", data, record)[0] == 0:
        record += 4
    order = "<"
    if struct.unpack_from("<i", data, record + 36)[0] not in (1, 2, 3):
        order = ">"
    words = struct.unpack_from(order + "11i3f", data, record)
    header = {
        "phase": text(data[0:66]),
        "title": text(data[66:132]),
        "maptyp": text(data[132:136]),
        "record": record,
        "nxyzi": words[0:3],
        "nxyzo": words[3:6],
        "nxyzt": words[6:9],
        "msect": words[9],
        "nrho": words[10],
    }
    nx, ny, ns = header["nxyzt"]
    nrho = header["nrho"]
    size = 4 * nrho + 8
    per_section = 1 if size <= record else size // record + 1
    axes = AXES_OF_MSECT[header["msect"]]
    shape = [0, 0, 0]
    for d in range(3):
        shape[axes[d]] = header["nxyzt"][d]
    values = np.empty(shape, dtype=np.float32)
    for k in range(ns):
        at = record * (2 + k * per_section)
        section = struct.unpack_from(order + "%df" % nrho, data, at)
        for j in range(ny):
            for i in range(nx):
                index = [0, 0, 0]
                index[axes[0]], index[axes[1]], index[axes[2]] = i, j, k
                values[tuple(index)] = section[i + j * nx]
    header["axes"] = axes
    return header, values


def by_cell_axis(header, key):
    """A header triple (per grid direction) put in the order of the cell axes a, b, c."""
    result = [0, 0, 0]
    for d in range(3):
        result[header["axes"][d]] = header[key][d]
    return tuple(result)


def read_phases(path):
    """Per phase of an experiment file: its cell and its atoms (label, element, x, y, z, occ)."""
    records = open(path, "rb").read().decode("latin-1").replace("\r", "").split("\n")
    phases = {}
    for r in records:
        if not r.startswith("CRS"):
            continue
        n = int(r[3])
        phase = phases.setdefault(n, {"cell": [], "atoms": []})
        if r[6:10] == "ABC ":
            phase["cell"][0:0] = [float(v) for v in r[12:42].split()]
        elif r[6:12] == "ANGLES":
            phase["cell"].extend(float(v) for v in r[12:42].split())
        elif r[6:8] == "AT" and r[11] == "A":
            x, y, z, occ = (float(r[c:c + 10]) for c in (22, 32, 42, 52))
            phase["atoms"].append((r[62:72].rstrip(), r[14:16].rstrip(), x, y, z, occ))
    return [phases[n] for n in sorted(phases)]
