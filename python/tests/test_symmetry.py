"""The space group of a Map: its symbol, number and operations, checked against gemmi's tables and
against the symmetry records of the program's CCP4 map; -cell and its warning."""
import struct
import warnings

import gemmi
import pytest

import peld

# expnam, the symbol of its experiment file, the tables' setting of that symbol
GROUPS = [
    ("quartz", "P 32 2 1", "P 32 2 1"),
    ("msect1", "C 2/c", "C 1 2/c 1"),
    ("msect2", "P 21/c", "P 1 21/c 1"),
    ("msect3", "P 1", "P 1"),
]


def ccp4_symmetry_records(path):
    """The 80-character symmetry records after a CCP4 map's header (their length in word 24)."""
    data = open(path, "rb").read()
    size = struct.unpack_from("<i", data, 4 * 23)[0]
    block = data[1024:1024 + size].decode("ascii")
    return [block[i:i + 80].rstrip() for i in range(0, size, 80)]


def as_ops(triplets):
    return sorted(gemmi.Op(t.lower()).triplet() for t in triplets)


@pytest.mark.parametrize("expnam,symbol,setting", GROUPS)
def test_space_group_and_operations(maps, peld_run, expnam, symbol, setting):
    m = peld.read(expnam)
    group = gemmi.SpaceGroup(setting)
    assert m.space_group == symbol
    assert m.space_group_number == group.number
    assert m.operations[0] == "X,Y,Z"
    assert as_ops(m.operations) == as_ops(op.triplet() for op in group.operations())
    assert all(t == t.upper() for t in m.operations)
    # In the form, and the order, that the CCP4 writer writes them.
    assert peld_run("-ccp4", "-o", "sym.ccp4", expnam).status == 0
    assert ccp4_symmetry_records("sym.ccp4") == m.operations


def test_quartz_operations_by_hand(maps):
    # P 32 2 1, International Tables No. 154: the threefold screw axis along c and twofold axes
    # along a, b and [110].
    assert as_ops(peld.read("quartz").operations) == as_ops(
        ["X,Y,Z", "-Y,X-Y,Z+2/3", "-X+Y,-X,Z+1/3", "Y,X,-Z", "X-Y,-Y,-Z+1/3", "-X,-X+Y,-Z+2/3"])


def test_without_a_space_group(maps):
    m = peld.read("nocell.delf")
    assert (m.space_group, m.space_group_number, m.operations) == ("P 1", 1, ["X,Y,Z"])


def test_an_unknown_symbol_warns_once_as_the_program_does(maps, peld_run):
    run = peld_run("-ccp4", "-o", "bad.ccp4", "badgroup")
    assert run.status == 0 and run.err
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = peld.read("badgroup")
    assert [w.category for w in caught] == [peld.Warning]
    assert str(caught[0].message) + "\n" == run.err
    assert (m.space_group, m.space_group_number, m.operations) == ("P 1", 1, ["X,Y,Z"])
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # writing says it no more
        for format in ("ascii", "ccp4"):
            m.write("again.out", format)
    assert open("again.out", "rb").read() == open("bad.ccp4", "rb").read()


def test_a_warning_made_an_error_stops_read(maps):
    with warnings.catch_warnings():
        warnings.simplefilter("error", peld.Warning)
        with pytest.raises(peld.Warning):
            peld.read("badgroup")


@pytest.mark.parametrize("format", ["ccp4", "cube"])
@pytest.mark.parametrize("expnam", ["quartz", "msect1", "msect2", "msect3", "badgroup"])
def test_whole_cell_as_the_program_writes_it_and_warns(maps, peld_run, expnam, format):
    run = peld_run("-cell", "-" + format, "-o", "cell.out", expnam)
    assert run.status == 0
    expected = open("cell.out", "rb").read()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = peld.read(expnam)
        m.write("mine.out", format, cell=True)
    assert open("mine.out", "rb").read() == expected
    assert all(w.category is peld.Warning for w in caught)
    assert "".join(str(w.message) + "\n" for w in caught) == run.err
    with pytest.raises(TypeError):
        m.write("x.txt", "ascii", cell=True)
