"""peld.read() and the attributes of a Map, on the quartz example and on fixture maps of every
section direction, checked against what the files' own bytes say (gsas_files)."""
import gc
import math
import os
import pathlib
import shutil
import struct

import numpy as np
import pytest

import peld
from gsas_files import by_cell_axis, decode_map, read_phases

# name, map file, experiment file (None: no file), phase of the experiment file the map takes
MAPS = [
    ("quartz", "quartz.fclc", "quartz.exp", 0),
    ("msect1", "msect1.fclc", "msect1.exp", 0),
    ("msect2", "msect2.fclc", "msect2.exp", 0),
    ("msect3", "msect3.fclc", "msect3.exp", 0),
    ("bigend", "bigend.fclc", "bigend.exp", 0),
    ("twophase", "twophase.fclc", "twophase.exp", 1),  # the map's phase text names "beta"
    ("nocell.delf", "nocell.delf", None, None),
]
NAMES = [m[0] for m in MAPS]


def case(name):
    return next(m for m in MAPS if m[0] == name)


def test_version_is_the_programs(peld_run):
    assert peld_run("--version").out == f"peld {peld.__version__}\n"
    assert peld.__version__ == "1.3"


def test_classes():
    assert issubclass(peld.Error, RuntimeError)
    assert issubclass(peld.Warning, UserWarning)
    assert peld.Atom._fields == ("label", "element", "x", "y", "z", "occupancy")


@pytest.mark.parametrize("name", NAMES)
def test_header_attributes(maps, name):
    _, map_file, _, _ = case(name)
    header, _ = decode_map(map_file)
    m = peld.read(name)
    assert m.type == header["maptyp"]
    assert m.title == header["title"].rstrip(" ")
    assert m.phase_name == header["phase"].rstrip(" ")
    assert m.grid == by_cell_axis(header, "nxyzi")
    assert m.origin == by_cell_axis(header, "nxyzo")


def test_quartz_attributes_by_hand(maps):
    m = peld.read("quartz")
    assert (m.type, m.title, m.phase_name) == (
        "FCLC", "Gaussian model density of alpha-quartz", "alpha-quartz")
    assert m.cell == (4.9137, 4.9137, 5.4047, 90.0, 90.0, 120.0)
    assert m.atoms == [peld.Atom("SI1", "SI", 0.4697, 0.0, 0.166667, 1.0),
                       peld.Atom("O1", "O", 0.4135, 0.2669, 0.2858, 1.0)]
    assert m.grid == (20, 20, 24)
    assert m.origin == (0, 0, 0)
    assert m.array.shape == (21, 21, 25)


@pytest.mark.parametrize("name", NAMES)
def test_cell_and_atoms_are_the_experiment_files(maps, name):
    _, _, exp_file, phase = case(name)
    m = peld.read(name)
    if exp_file is None:
        assert m.cell == (0.0,) * 6
        assert m.atoms == []
        return
    expected = read_phases(exp_file)[phase]
    assert m.cell == tuple(expected["cell"])
    assert [tuple(a) for a in m.atoms] == expected["atoms"]
    assert all(isinstance(a, peld.Atom) for a in m.atoms)
    # Each number is the 32-bit real the writers use.
    assert all(np.float32(v) == np.float32(w) for v, w in zip(m.cell, expected["cell"]))


@pytest.mark.parametrize("name", [n for n in NAMES if case(n)[2]])
def test_orthogonalization_is_the_cells(maps, name):
    m = peld.read(name)
    a, b, c, alpha, beta, gamma = (math.radians(v) if i > 2 else v
                                   for i, v in enumerate(m.cell))
    # x along a, y in the plane of a and b, z along c*.
    cos_alpha_star = (math.cos(beta) * math.cos(gamma) - math.cos(alpha)) / (
        math.sin(beta) * math.sin(gamma))
    expected = np.array([
        [a, b * math.cos(gamma), c * math.cos(beta)],
        [0, b * math.sin(gamma), -c * math.sin(beta) * cos_alpha_star],
        [0, 0, c * math.sin(beta) * math.sqrt(1 - cos_alpha_star ** 2)],
    ])
    matrix = m.orthogonalization
    assert matrix.shape == (3, 3)
    np.testing.assert_allclose(matrix, expected, rtol=1e-5, atol=1e-5)
    assert not matrix.flags.writeable


@pytest.mark.parametrize("name", NAMES)
def test_array_holds_every_value_along_a_b_c(maps, name):
    _, map_file, _, _ = case(name)
    header, expected = decode_map(map_file)
    array = peld.read(name).array
    assert array.dtype == np.float32
    assert array.shape == expected.shape == by_cell_axis(header, "nxyzt")
    assert np.array_equal(array, expected)


def test_array_of_each_section_direction_by_hand(maps):
    # The fixtures hold 100 x section + index in the section + 0.25, 4 across, 3 down, 5
    # sections. msect 3: a across, b down, c the sections.
    a3 = peld.read("msect3").array
    assert a3.shape == (4, 3, 5)
    assert a3[1, 2, 3] == 300 + 1 + 2 * 4 + 0.25
    # msect 1: b across, c down, a the sections.
    a1 = peld.read("msect1").array
    assert a1.shape == (5, 4, 3)
    assert a1[3, 1, 2] == 300 + 1 + 2 * 4 + 0.25
    # msect 2: c across, a down, b the sections.
    a2 = peld.read("msect2").array
    assert a2.shape == (3, 5, 4)
    assert a2[2, 3, 1] == 300 + 1 + 2 * 4 + 0.25


@pytest.mark.parametrize("name", ["msect1", "msect2", "msect3", "quartz"])
def test_array_is_a_read_only_view_with_strides(maps, name):
    header, _ = decode_map(case(name)[1])
    m = peld.read(name)
    array = m.array
    assert not array.flags.writeable
    assert not array.flags.owndata
    with pytest.raises(ValueError):
        array[0, 0, 0] = 1.0
    # One value across, a row down, nrho values from section to section.
    steps = (1, header["nxyzt"][0], header["nrho"])
    strides = [0, 0, 0]
    for d in range(3):
        strides[header["axes"][d]] = 4 * steps[d]
    assert array.strides == tuple(strides)
    # Every access is a view of the same values, not a copy.
    address = array.__array_interface__["data"][0]
    assert m.array.__array_interface__["data"][0] == address
    assert np.shares_memory(array, m.array)


def test_array_stays_valid_after_the_map_is_gone(maps):
    _, expected = decode_map("msect2.fclc")

    def array_only():
        return peld.read("msect2").array

    array = array_only()
    gc.collect()
    others = [peld.read("msect1").array.copy() for _ in range(5)]  # reuse of freed memory shows
    assert np.array_equal(array, expected)
    assert others[0].shape == (5, 4, 3)


def test_map_type_from_the_argument_or_the_extension(maps):
    assert peld.read("nocell.delf").type == "DELF"
    assert peld.read("nocell.DEL").type == "DELF"
    assert peld.read("nocell", map_type="delf").type == "DELF"
    assert peld.read("nocell", map_type="DeLf").type == "DELF"
    assert peld.read("msect1.exp").type == "FCLC"  # not a map type: FCLC
    assert peld.read(pathlib.Path("msect1")).type == "FCLC"
    with pytest.raises(ValueError):
        peld.read("msect1", map_type="fcl")
    # map_type names the type the file must have: another type's map under that name is read
    # as what it says it is, as the program does.
    shutil.copy("msect1.fclc", "other.fobs")
    assert peld.read("other.fobs").type == "FCLC"


def test_the_four_names_and_a_folder(maps):
    os.mkdir("sub.d")
    shutil.move("msect3.fclc", "sub.d/MSECT3.FCL")
    shutil.move("msect3.exp", "sub.d/msect3.exp")
    m = peld.read("sub.d/msect3")
    assert repr(m).startswith("<peld.Map FCLC of sub.d/MSECT3.FCL")
    assert m.cell[0] == 7.1


def test_phase_rule(maps):
    phases = read_phases("twophase.exp")
    assert peld.read("twophase").cell == tuple(phases[1]["cell"])  # named by the map
    assert peld.read("twophase", phase=1).cell == tuple(phases[0]["cell"])
    assert peld.read("twophase", phase=2).cell == tuple(phases[1]["cell"])
    assert peld.read("msect3", phase=1).cell == tuple(read_phases("msect3.exp")[0]["cell"])


@pytest.mark.parametrize("name", ["msect1", "msect2", "msect3", "quartz"])
def test_interpolate_at_grid_points_and_halfway(maps, name):
    m = peld.read(name)
    array = m.array
    grid = np.array(m.grid, dtype=float)
    origin = np.array(m.origin, dtype=float)
    index = np.indices(array.shape).reshape(3, -1).T  # every point, [i, j, k]
    at_points = m.interpolate((origin + index) / grid)
    assert at_points.dtype == np.float64 and at_points.shape == (len(index),)
    assert np.array_equal(at_points, array[tuple(index.T)].astype(np.float64))
    for axis in range(3):
        inner = index[index[:, axis] < array.shape[axis] - 1]
        step = np.zeros(3)
        step[axis] = 0.5
        halfway = m.interpolate((origin + inner + step) / grid)
        nxt = inner.copy()
        nxt[:, axis] += 1
        mean = (array[tuple(inner.T)].astype(np.float64) + array[tuple(nxt.T)]) / 2
        np.testing.assert_allclose(halfway, mean, rtol=1e-6, atol=1e-6)


def test_interpolate_outside_and_bad_shapes(maps):
    m = peld.read("msect3")
    outside = [[-0.5, 0.0, 0.0], [2.0, 2.0, 2.0], [math.nan, 0.3, 0.4]]
    assert list(m.interpolate(outside)) == [0.0, 0.0, 0.0]
    assert m.interpolate(np.empty((0, 3))).shape == (0,)
    for bad in ([0.1, 0.2, 0.3], np.zeros((4, 2)), np.zeros((2, 3, 1))):
        with pytest.raises(ValueError):
            m.interpolate(bad)


def test_attributes_are_read_only(maps):
    m = peld.read("quartz")
    for attribute in ("type", "title", "cell", "array", "grid", "origin", "atoms"):
        with pytest.raises(AttributeError):
            setattr(m, attribute, None)


def test_a_map_without_sections(maps):
    # nxyzt[2] = 0: word 8 of record 2.
    with open("msect3.fclc", "r+b") as f:
        f.seek(140 + 4 * 8)
        f.write(struct.pack("<i", 0))
    m = peld.read("msect3")
    assert m.array.shape == (4, 3, 0)
    assert m.array.dtype == np.float32 and not m.array.flags.writeable
    assert list(m.interpolate([[0.3, 0.0, 0.4]])) == [0.0]


def test_names_as_bytes_and_paths(maps):
    assert peld.read(b"msect1").type == "FCLC"
    m = peld.read(pathlib.Path("nocell.delf"))
    m.write(b"out.map", "wingx")
    m.write(pathlib.Path("out2.map"), "wingx")
    assert open("out.map", "rb").read() == open("out2.map", "rb").read()
