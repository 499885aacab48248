"""Draws a Gaussian cube file in a headless PyMOL and checks that the picture shows something.

Usage: pymol -cq cube_pymol_picture.py -- CUBE PNG LEVEL
       (or: python3 -m pymol -cq cube_pymol_picture.py -- CUBE PNG LEVEL)

Loads the cube twice, as a map and as a structure, draws the map's isosurface at LEVEL as a blue
mesh and the atoms as small spheres (Si yellow, O red, others grey) on a white background, ray
traces a 640 x 480 picture into PNG, and reads it back: the picture must have a mesh (blue
pixels) and atoms (yellow or red pixels), and cover enough of the frame not to be blank.
Prints "picture: ..." with the counts and ends with status 0 when it is so; with status 1
otherwise (PyMOL ends with status 0 after an exception in a script, so every fault is caught).
"""
import struct
import sys
import traceback
import zlib

from pymol import cmd

WIDTH, HEIGHT = 640, 480


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def draw(cube, png, level):
    cmd.load(cube, "density")
    cmd.load(cube, "atoms", format="plugin:cube:1")  # the molfile plugin's structure part
    if cmd.get_type("density") != "object:map":
        raise ValueError("the cube did not load as a map")
    cmd.isomesh("mesh", "density", level)
    cmd.color("blue", "mesh")
    cmd.hide("everything", "atoms")
    cmd.show("spheres", "atoms")
    cmd.set("sphere_scale", 0.25)
    cmd.color("grey50", "atoms")
    cmd.color("yellow", "atoms and elem Si")
    cmd.color("red", "atoms and elem O")
    cmd.bg_color("white")
    cmd.orient("all")
    cmd.zoom("density", complete=1)
    cmd.png(png, width=WIDTH, height=HEIGHT, dpi=100, ray=1)
    return cmd.count_atoms("atoms")


def main(cube, png, level):
    atom_count = draw(cube, png, level)
    width, height, rows = read_png(png)
    drawn = mesh = atoms = 0
    for row in rows:
        for r, g, b in row:
            if min(r, g, b) < 235:
                drawn += 1
            if b > 120 and b > r + 60 and b > g + 60:
                mesh += 1
            if r > 150 and g < 100 and b < 100 or r > 150 and g > 150 and b < 100:
                atoms += 1
    total = width * height
    print(f"picture: {width} x {height}, {drawn} pixels drawn, {mesh} of the mesh, "
          f"{atoms} of the atoms, {atom_count} atoms loaded")
    faults = []
    if (width, height) != (WIDTH, HEIGHT):
        faults.append(f"size {width} x {height}")
    if drawn < total // 50:
        faults.append("the picture is blank")
    if mesh < total // 200:
        faults.append("no isosurface in the picture")
    if atoms < 50:
        faults.append("no atoms in the picture")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


try:
    status = main(sys.argv[1], sys.argv[2], float(sys.argv[3]))
except Exception:  # PyMOL would end with status 0
    traceback.print_exc()
    status = 1
cmd.quit(status)
