"""The module takes no memory for points that the map file does not hold: a map without sections
whose header claims rows of 842 million points (as a fuzzer found one) is read, viewed, put in a
gemmi grid and written at once, with the memory of its few bytes."""
import resource
import shutil
import struct

import numpy as np
import pytest

import peld

MIB = 1024  # ru_maxrss counts KiB on Linux


def map_without_sections(path, nxyzt, nxyzi=(3, 3, 3)):
    """A GSAS map of record length 136 and no section: record 1's texts, then record 2."""
    record1 = b"claims".ljust(66) + b"rows of points no section holds".ljust(66) + b"FCLC"
    record2 = struct.pack("<11i3f", *nxyzi, 0, 0, 0, *nxyzt, 3, 4, 1.0, -1.0, 0.0)
    path.write_bytes(record1 + record2.ljust(136, b"\0"))


@pytest.fixture
def claims(maps):
    """claims.fclc without sections (rows of -553648126 x 842211357 points) and quartz's
    experiment file, P 32 2 1, whose operations a grid of 3 x 3 x 3 divisions fits."""
    map_without_sections(maps / "claims.fclc", (-553648126, 842211357, 0))
    shutil.copy(maps / "quartz.exp", maps / "claims.exp")
    return maps


def test_rows_that_no_section_holds_take_no_memory(claims):
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    m = peld.read("claims")
    assert m.array.shape == (0, 842211357, 0)
    assert m.array.nbytes == 0
    # The map's points placed in the period of 27: there are none.
    assert np.isnan(np.array(m.to_gemmi(), copy=False)).all()
    with pytest.warns(peld.Warning, match="27 of 27 points of the cell are outside the map"):
        whole = m.to_gemmi(cell=True)
    assert (np.array(whole, copy=False) == 0).all()
    with pytest.warns(peld.Warning, match="27 of 27 points"):
        m.write("claims.cube", "cube", cell=True)
    lines = (claims / "claims.cube").read_text().splitlines()
    assert [int(line.split()[0]) for line in lines[3:6]] == [3, 3, 3]
    assert [float(v) for v in "\n".join(lines).split()[-27:]] == [0.0] * 27
    with pytest.raises(peld.Error, match="Error: resampled grid is too large."):
        m.write("claims.fou", "march")
    assert not (claims / "claims.fou").exists()
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 64 * MIB
