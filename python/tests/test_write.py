"""Map.write(): the program's bytes for every format and option, read back by gemmi for CCP4,
the options each format takes, and the safe-output rules."""
import os

import gemmi
import numpy as np
import pytest

import peld

# Python's format name and options, and the same on the program's command line.
WRITES = [
    ("ascii", {}, ["-ascii"]),
    ("ascii", {"precision": 3, "scale": 2.5}, ["-ascii", "3", "2.5"]),
    ("ascii", {"precision": 6, "scale": -0.125}, ["-ascii", "6", "-0.125"]),
    ("ascii", {"scale": 10}, ["-ascii", "0", "10"]),
    ("wingx", {}, ["-wingx"]),
    ("march", {}, ["-march"]),
    ("xd", {}, ["-xd"]),
    ("ccp4", {}, ["-ccp4"]),
    ("ccp4", {"cell": False}, ["-ccp4"]),
    ("cube", {}, ["-cube"]),
    ("cube", {"cell": True}, ["-cell", "-cube"]),
    ("peaks", {}, ["-peaks"]),
    ("peaks", {"sigma": 1.5, "npeaks": 1}, ["-sigma", "1.5", "-npeaks", "1", "-peaks"]),
    ("report", {}, ["-report"]),
    ("report", {"sigma": 1.5, "npeaks": 1, "levels": 2.5},
     ["-sigma", "1.5", "-npeaks", "1", "-levels", "2.5", "-report"]),
]
# expnam, its options on the command line, and read()'s arguments
READS = [
    ("quartz", [], {}),
    ("msect1", [], {}),
    ("msect2", [], {}),
    ("msect3", [], {}),
    ("bigend", [], {}),
    ("twophase", [], {}),
    ("twophase", ["-phase", "1"], {"phase": 1}),
    ("nocell", ["-delf"], {"map_type": "DELF"}),
    ("badgroup", [], {}),
    ("diff", ["-delf"], {"map_type": "delf"}),
]


def identifier(value):
    return str(value) if not isinstance(value, (list, dict)) else "-".join(map(str, value)) or "-"


@pytest.mark.filterwarnings("ignore::peld.Warning")  # badgroup's, looked at elsewhere
@pytest.mark.parametrize("format,options,arguments", WRITES, ids=identifier)
@pytest.mark.parametrize("expnam,read_arguments,read_options", READS, ids=identifier)
def test_write_gives_the_programs_bytes(maps, peld_run, format, options, arguments, expnam,
                                        read_arguments, read_options):
    output = "out.result"
    # The format comes last: -ascii without its numbers before the name gives 0 and 1.
    run = peld_run(*read_arguments, "-o", output, *arguments, expnam)
    m = peld.read(expnam, **read_options)
    if run.status != 0:  # the resampled formats need a cell
        assert not os.path.exists(output)
        with pytest.raises(peld.Error) as fault:
            m.write(output, format, **options)
        assert str(fault.value) + "\n" == run.out  # the cell check's lines
        assert not os.path.exists(output)
        return
    expected = open(output, "rb").read()
    os.remove(output)
    m.write(output, format, **options)
    assert open(output, "rb").read() == expected


def test_default_names_and_path_objects(maps, peld_run, tmp_path):
    assert peld_run("-ccp4", "quartz").status == 0
    expected = open("quartz.ccp4", "rb").read()
    peld.read("quartz").write(tmp_path / "sub.ccp4", "ccp4")
    assert open(tmp_path / "sub.ccp4", "rb").read() == expected


@pytest.mark.parametrize("expnam", ["quartz", "msect1", "msect2", "msect3", "bigend"])
def test_ccp4_read_back_by_gemmi_equals_the_array(maps, expnam):
    m = peld.read(expnam)
    m.write("back.ccp4", "ccp4")
    ccp4 = gemmi.read_ccp4_map("back.ccp4")
    stored = np.array(ccp4.grid, copy=False)  # [column, row, section] as the file stores them
    axes = [ccp4.header_i32(w) - 1 for w in (17, 18, 19)]  # MAPC, MAPR, MAPS: 1 x, 2 y, 3 z
    along_abc = np.transpose(stored, np.argsort(axes))
    assert along_abc.dtype == np.float32
    assert np.array_equal(along_abc, m.array)
    start = [ccp4.header_i32(w) for w in (5, 6, 7)]
    assert tuple(start[axes.index(a)] for a in range(3)) == m.origin
    assert tuple(ccp4.header_i32(w) for w in (8, 9, 10)) == m.grid
    cell = ccp4.grid.unit_cell
    assert np.allclose([cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma], m.cell)


@pytest.mark.filterwarnings("ignore::peld.Warning")  # badgroup's, looked at elsewhere
@pytest.mark.parametrize("cell", [False, True])
@pytest.mark.parametrize("expnam", ["quartz", "msect1", "msect2", "msect3", "bigend", "badgroup"])
def test_ccp4_maps_pass_mrcfiles_validator(maps, expnam, cell):
    mrcfile = pytest.importorskip("mrcfile")
    peld.read(expnam).write("valid.ccp4", "ccp4", cell=cell)
    assert mrcfile.validate("valid.ccp4") is True


def test_options_each_format_takes(maps):
    m = peld.read("msect3")
    for format, options in [("wingx", {"precision": 2}), ("ccp4", {"scale": 2.0}),
                            ("march", {"precision": 1}), ("ascii", {"colour": "red"}),
                            ("ascii", {"sigma": 2.0}), ("ccp4", {"npeaks": 3}),
                            ("peaks", {"cell": True}), ("peaks", {"precision": 2}),
                            ("peaks", {"levels": 2.0}), ("ascii", {"levels": 3}),
                            ("report", {"cell": True})]:
        with pytest.raises(TypeError):
            m.write("x.out", format, **options)
    with pytest.raises(ValueError):
        m.write("x.out", "pdf")
    for precision in (-1, 7):
        with pytest.raises(ValueError):
            m.write("x.out", "ascii", precision=precision)
    assert not os.path.exists("x.out")


def test_never_over_an_input_and_whole_or_nothing(maps, peld_run):
    m = peld.read("msect3")
    for name in ("msect3.fclc", "msect3.exp", "./msect3.exp"):
        before = open(name, "rb").read()
        run = peld_run("-o", name, "msect3")
        assert run.status == 1
        with pytest.raises(peld.Error) as fault:
            m.write(name, "ascii")
        assert str(fault.value) + "\n" == run.message
        assert open(name, "rb").read() == before
    # A failed write leaves an existing output as it was.
    with open("kept.fou", "wb") as f:
        f.write(b"earlier output")
    with pytest.raises(peld.Error):
        peld.read("nocell.delf").write("kept.fou", "march")
    assert open("kept.fou", "rb").read() == b"earlier output"


def test_long_name_and_python_keeps_its_signal_handling(maps):
    import signal
    before = {s: signal.getsignal(s) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    m = peld.read("quartz")
    # 250 bytes: the temporary name beside it is cut to fit.
    name = "o" * 246 + ".map"
    m.write(name, "wingx")
    m.write("short.map", "wingx")
    assert open(name, "rb").read() == open("short.map", "rb").read()
    assert not [f for f in os.listdir(".") if f.endswith(".tmp")]
    # Ctrl-C stays Python's KeyboardInterrupt: the module installs no handler of its own.
    assert {s: signal.getsignal(s) for s in before} == before
    assert before[signal.SIGINT] is signal.default_int_handler
