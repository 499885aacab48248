"""Every fault that ends a run of the program with status 1 raises peld.Error with the program's
message; the program's warnings are peld.Warning; the module prints nothing itself."""
import os
import struct
import warnings

import pytest

import peld


def patch(path, at, data):
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(data)


def msect_word(path):
    """Where msect is: word 9 of record 2 (the record length is 140 in the fixtures)."""
    return 140 + 4 * 9


def make_no_data():
    with open("nodata.fclc", "wb") as f:
        f.write(b"phase".ljust(66) + b"title".ljust(66) + b"FCLC" + bytes(400))


# A name, what makes the inputs, the program's arguments and what the module does.
FAULTS = [
    ("missing map", None, ["-ccp4", "absent"], lambda: peld.read("absent")),
    ("missing map of a type", None, ["-ptsn", "-ccp4", "msect1"],
     lambda: peld.read("msect1", map_type="PTSN")),
    ("bad msect", lambda: patch("msect3.fclc", msect_word("msect3.fclc"), struct.pack("<i", 7)),
     ["-ccp4", "msect3"], lambda: peld.read("msect3")),
    ("unknown map type", lambda: patch("msect3.fclc", 132, b"ABCD"), ["-ccp4", "msect3"],
     lambda: peld.read("msect3")),
    ("truncated", lambda: os.truncate("msect3.fclc", 600), ["-ccp4", "msect3"],
     lambda: peld.read("msect3")),
    ("no data", make_no_data, ["-ccp4", "nodata"], lambda: peld.read("nodata")),
    ("phase not in the file", None, ["-phase", "3", "-ccp4", "twophase"],
     lambda: peld.read("twophase", phase=3)),
    ("phase 0", None, ["-phase", "0", "-ccp4", "twophase"],
     lambda: peld.read("twophase", phase=0)),
    ("too many atoms", None, ["-ccp4", "toomany"], lambda: peld.read("toomany")),
    ("bad cell, Marching Cubes", None, ["-delf", "-march", "-o", "x.fou", "nocell"],
     lambda: peld.read("nocell.delf").write("x.fou", "march")),
    ("bad cell, XD", None, ["-delf", "-xd", "-o", "x.grd", "nocell"],
     lambda: peld.read("nocell.delf").write("x.grd", "xd")),
    ("bad cell, CCP4", None, ["-delf", "-ccp4", "-o", "x.ccp4", "nocell"],
     lambda: peld.read("nocell.delf").write("x.ccp4", "ccp4")),
    ("bad cell, orthogonalization", None, ["-delf", "-march", "-o", "x.fou", "nocell"],
     lambda: peld.read("nocell.delf").orthogonalization),
    ("bad sigma", None, ["-peaks", "-sigma", "0", "msect3"],
     lambda: peld.read("msect3").peaks(sigma=0)),
    ("bad sigma of the table", None, ["-peaks", "-sigma", "-1.5", "msect3"],
     lambda: peld.read("msect3").write("x.pks", "peaks", sigma=-1.5)),
    ("bad npeaks", None, ["-peaks", "-npeaks", "0", "msect3"],
     lambda: peld.read("msect3").peaks(npeaks=0)),
    ("bad npeaks of the table", None, ["-npeaks", "-3", "-peaks", "msect3"],
     lambda: peld.read("msect3").write("x.pks", "peaks", npeaks=-3)),
    ("bad levels", None, ["-report", "-levels", "0", "msect3"],
     lambda: peld.read("msect3").write("x.html", "report", levels=0)),
    ("bad levels, not finite", None, ["-report", "-levels", "inf", "msect3"],
     lambda: peld.read("msect3").write("x.html", "report", levels=float("inf"))),
    ("report without a cell", None, ["-delf", "-report", "-o", "x.html", "nocell"],
     lambda: peld.read("nocell.delf").write("x.html", "report")),
    ("peaks without a cell", None, ["-delf", "-peaks", "-o", "x.pks", "nocell"],
     lambda: peld.read("nocell.delf").peaks()),
    ("grid that does not fit the group", None, ["-cell", "-ccp4", "-o", "x.ccp4", "misfit"],
     lambda: peld.read("misfit").write("x.ccp4", "ccp4", cell=True)),
    ("output is the map", None, ["-o", "msect3.fclc", "msect3"],
     lambda: peld.read("msect3").write("msect3.fclc", "ascii")),
    ("cannot open", None, ["-o", "no/such/folder/x.txt", "msect3"],
     lambda: peld.read("msect3").write("no/such/folder/x.txt", "ascii")),
    ("cannot write", None, ["-wingx", "-o", "/dev/full", "msect3"],
     lambda: peld.read("msect3").write("/dev/full", "wingx")),
    ("folder under the map's name", lambda: os.mkdir("folder.fclc"), ["-ccp4", "folder"],
     lambda: peld.read("folder")),
    ("folder under the map's name in capitals", lambda: os.mkdir("FOLDER.FCL"),
     ["-ccp4", "folder"], lambda: peld.read("folder")),
]


@pytest.mark.parametrize("name,prepare,arguments,action", FAULTS, ids=[f[0] for f in FAULTS])
def test_faults_raise_the_programs_message(maps, peld_run, capfd, name, prepare, arguments,
                                           action):
    if name == "cannot write" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    if prepare:
        prepare()
    run = peld_run(*arguments)
    assert run.status == 1
    assert run.message.endswith("\n")
    capfd.readouterr()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(peld.Error) as fault:
            action()
    assert isinstance(fault.value, RuntimeError)
    assert all(w.category is peld.Warning for w in caught)
    # The program says its warnings on standard error as they come (a missing experiment file
    # before the cell check), and its fault on the fault's own stream.
    told = "".join(str(w.message) + "\n" for w in caught)
    said = str(fault.value) + "\n"
    assert (run.out, run.err) in ((said, told), ("", told + said))
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("expnam,read_arguments,read_options", [
    ("quartz", [], {}), ("msect1", [], {}), ("twophase", [], {}), ("bigend", [], {}),
    ("badgroup", [], {}),
    ("nocell", ["-delf"], {"map_type": "delf"}),
])
def test_read_warns_as_a_ccp4_run_prints(maps, peld_run, capfd, expnam, read_arguments,
                                         read_options):
    run = peld_run(*read_arguments, "-ccp4", "-o", "run.ccp4", expnam)
    capfd.readouterr()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = peld.read(expnam, **read_options)
        m.array, m.cell, m.atoms
    assert all(issubclass(w.category, peld.Warning) for w in caught)
    texts = "".join(str(w.message) + "\n" for w in caught)
    # A run that fails does so at the cell check, on standard output, after its warnings.
    assert texts == run.err
    assert capfd.readouterr() == ("", "")


def rename_phase(name):
    """The phase text of twophase.fclc, the first 66 bytes of record 1 (the map names beta)."""
    return lambda: patch("twophase.fclc", 0, name.ljust(66))


def experiment_file_as(kind):
    def make():
        os.remove("twophase.exp")
        if kind == "folder":
            os.mkdir("twophase.exp")
        elif kind == "without phases":
            with open("twophase.exp", "wb") as f:
                f.write(b"     GSAS EXPERIMENT FILE".ljust(80) + b"\r\n")
    return make


ALPHA_CELL = (5.0, 6.0, 7.0, 90.0, 90.0, 90.0)
BETA_CELL = (8.0, 9.0, 10.0, 90.0, 100.0, 90.0)
ZERO_CELL = (0.0,) * 6
# What is changed in the two-phase fixture, read()'s arguments, the warning and the cell.
PHASE_CHOICES = [
    ("the map's phase in capitals", rename_phase(b"BETA SECOND"), {}, "", BETA_CELL),
    ("the map's phase in mixed case", rename_phase(b"  bEtA map"), {}, "", BETA_CELL),
    ("a phase the file does not hold", rename_phase(b"gamma rays"), {},
     "No phase of twophase.exp is named gamma; phase 1 is used.\n", ALPHA_CELL),
    ("no phase named", rename_phase(b""), {},
     "No phase of twophase.exp is named (none); phase 1 is used.\n", ALPHA_CELL),
    ("-phase chooses", rename_phase(b"gamma rays"), {"phase": 2}, "", BETA_CELL),
    ("no experiment file", experiment_file_as("missing"), {},
     "Can't find TWOPHASE.EXP; the cell is zero and there are no atoms.\n", ZERO_CELL),
    ("experiment file without phases", experiment_file_as("without phases"), {},
     "No phase in twophase.exp; the cell is zero and there are no atoms.\n", ZERO_CELL),
    ("folder under the experiment file's name", experiment_file_as("folder"), {},
     "No phase in twophase.exp; the cell is zero and there are no atoms.\n", ZERO_CELL),
]


@pytest.mark.parametrize("name,prepare,read_options,warning,cell", PHASE_CHOICES,
                         ids=[c[0] for c in PHASE_CHOICES])
def test_read_says_which_phase_as_a_batch_run_does(maps, peld_run, capfd, name, prepare,
                                                   read_options, warning, cell):
    prepare()
    arguments = ["-phase", str(read_options["phase"])] if read_options else []
    run = peld_run(*arguments, "-wingx", "twophase")
    assert (run.status, run.out, run.err) == (0, "", warning)
    capfd.readouterr()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = peld.read("twophase", **read_options)
    assert all(w.category is peld.Warning for w in caught)
    assert "".join(str(w.message) + "\n" for w in caught) == warning
    assert m.cell == cell
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("expnam", ["oddatom", "quartz"])
def test_write_warns_as_the_program_does(maps, peld_run, capfd, expnam):
    run = peld_run("-cube", "-o", "run.cube", expnam)
    assert run.status == 0
    m = peld.read(expnam)
    capfd.readouterr()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m.write("mine.cube", "cube")
    assert all(w.category is peld.Warning for w in caught)
    assert "".join(str(w.message) + "\n" for w in caught) == run.err
    assert open("mine.cube", "rb").read() == open("run.cube", "rb").read()
    assert capfd.readouterr() == ("", "")
    if expnam == "oddatom":
        assert len(caught) == 2


def test_nothing_is_printed_on_success(maps, capfd):
    m = peld.read("quartz")
    for format in ("ascii", "wingx", "march", "xd", "ccp4", "peaks", "cube", "report"):
        m.write("quiet.out", format)
    m.interpolate([[0.1, 0.2, 0.3]])
    m.statistics(), m.peaks()
    assert capfd.readouterr() == ("", "")
