"""What the module's outputs and its Map repr say about the files they were read from: a name
beyond ASCII as it was given, in UTF-8 or in bytes that are not, and the phase that phase=N took
when the map names another."""
import os
import shutil

import pytest

import peld

# "Angstrom/quartz e-acute" with its letters, as a str and as the file system's UTF-8 bytes.
NAME = "\u00c5ngstr\u00f6m/quartz \u00e9"


def copy_quartz(maps, expnam):
    """The quartz example under the name `expnam` (str or bytes)."""
    for extension in (".fclc", ".exp"):
        suffix = extension.encode() if isinstance(expnam, bytes) else extension
        shutil.copy(os.path.join(maps, "quartz" + extension), expnam + suffix)


def header_line(table, key):
    return next(line for line in table.split(b"\n") if line.startswith(key))


def test_a_utf8_name_is_kept_in_every_output(maps, peld_run):
    os.mkdir(NAME.split("/")[0])
    copy_quartz(maps, NAME)
    m = peld.read(NAME)
    assert repr(m) == f"<peld.Map FCLC of {NAME}.fclc, 21 x 21 x 25 points>"
    given = (NAME + ".fclc").encode()
    m.write("python.pks", "peaks")
    table = open("python.pks", "rb").read()
    assert header_line(table, b"# map file: ") == b"# map file: " + given
    m.write("python.html", "report")
    page = open("python.html", "rb").read()
    assert b"<title>Map report: " + given + b"</title>" in page
    assert b"<title>Map report: " + given + b"</title>" in m.report_html().encode()
    assert m._repr_html_().encode() in page
    assert f"<td>{NAME}.fclc</td>" in m._repr_html_()
    # The program's bytes.
    for option, output in (("-peaks", "python.pks"), ("-report", "python.html")):
        assert peld_run("-o", "program.out", option, NAME).status == 0
        assert open("program.out", "rb").read() == open(output, "rb").read()


def test_a_name_that_is_no_utf8_is_shown_as_python_reads_it(maps):
    expnam = b"caf\xe9"  # Latin-1 bytes
    copy_quartz(maps, expnam)
    m = peld.read(expnam)
    assert repr(m) == "<peld.Map FCLC of " + os.fsdecode(expnam + b".fclc") + ", 21 x 21 x 25 points>"
    m.write("latin.pks", "peaks")
    # Bytes that are no UTF-8 are blanks in the table, as the program writes them.
    assert header_line(open("latin.pks", "rb").read(), b"# map file: ") == b"# map file: caf .fclc"


def test_the_phase_taken_is_the_one_named(maps):
    # The map names beta, phase 2; phase=1 takes alpha, whose name the outputs then give.
    for phase, named in ((None, b"beta  second phase"), (2, b"beta  second phase"), (1, b"alpha")):
        m = peld.read("twophase", phase=phase)
        m.write("phase.pks", "peaks")
        assert header_line(open("phase.pks", "rb").read(), b"# phase: ") == b"# phase: " + named
        assert "<td>" + named.decode() + "</td>" in m.report_html()
    assert peld.read("twophase", phase=1).phase_name == "beta  second phase"  # the map's own


def test_texts_of_the_files_that_are_no_utf8_read_as_latin1(maps):
    # A title and an atom label in Latin-1 bytes, and a title in UTF-8: each attribute gives the
    # letters the bytes stand for instead of raising.
    exp = open(os.path.join(maps, "quartz.exp"), "rb").read()
    data = open(os.path.join(maps, "quartz.fclc"), "rb").read()
    for title, expected in ((b"caf\xe9 map", "caf\u00e9 map"), ("\u00c5 map".encode(), "\u00c5 map")):
        with open("texts.fclc", "wb") as f:
            f.write(data[:66] + title.ljust(66) + data[132:])
        with open("texts.exp", "wb") as f:
            f.write(exp.replace(b"SI1       ", b"SI\xe91      "))
        m = peld.read("texts")
        assert m.title == expected
        assert m.atoms[0].label == "SI\u00e91"
        assert any(p.atom == "SI\u00e91" for p in m.peaks())


def test_messages_quoting_bytes_that_are_no_utf8_are_given_as_os_fsdecode_reads_them(maps):
    # A space group symbol with a Latin-1 byte makes a warning that quotes it; a missing map of
    # a Latin-1 name a fault that names it.
    exp = open(os.path.join(maps, "quartz.exp"), "rb").read()
    with open("odd.exp", "wb") as f:
        f.write(exp.replace(b"P 32 2 1 ", b"P 32 2 \xe9 "))
    shutil.copy(os.path.join(maps, "quartz.fclc"), "odd.fclc")
    with pytest.warns(peld.Warning) as caught:
        peld.read("odd")
    assert any("P 32 2 \udce9" in str(w.message) for w in caught)
    with pytest.raises(peld.Error) as fault:
        peld.read(b"caf\xe9")
    assert os.fsdecode(b"caf\xe9").upper() in str(fault.value).upper()
