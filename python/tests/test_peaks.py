"""Map.statistics() and Map.peaks(): the statistics worked out from the file's values, and the
peaks as the program's peak table lists them, field for field."""
import numpy as np
import pytest

import peld

# expnam, read()'s options, the map type's option of the program
MAPS = [
    ("quartz", {}, []),
    ("diff", {"map_type": "DELF"}, ["-delf"]),
    ("msect1", {}, []),
    ("msect2", {}, []),
    ("twophase", {}, []),
]
SEARCHES = [({}, []), ({"sigma": 1.5, "npeaks": 1}, ["-sigma", "1.5", "-npeaks", "1"]),
            ({"sigma": 0.25}, ["-sigma", "0.25"])]


def peak_table(path):
    """The header's "# key: value" lines and the rows of a peak table."""
    header, rows = {}, []
    for line in open(path).read().splitlines():
        if line.startswith("# ") and ": " in line:
            key, value = line[2:].split(": ", 1)
            header[key] = value
        elif not line.startswith("#"):
            rows.append(line)
    return header, rows


def fixed(width, decimals, v):
    """A number as the table writes it: a value that rounds to zero has no sign."""
    text = "%.*f" % (decimals, v)
    if text.startswith("-") and not text.strip("-0."):
        text = text[1:]
    return text.rjust(width)


def as_row(p):
    """A peld.Peak in the table's fields."""
    at_atom = p.distance is not None and p.distance < 0.5
    return " ".join([
        "%8d" % p.number, "%4s" % p.sign, fixed(11, 5, p.height), fixed(7, 2, p.sigmas),
        *(fixed(9, 5, v) for v in p.frac), *(fixed(9, 4, v) for v in p.cart),
        "%-10s" % (p.atom if p.distance is not None else "-"),
        "%8.4f" % p.distance if p.distance is not None else "%8s" % "-",
        "%4d" % p.multiplicity, "at_atom" if at_atom else "-"])


@pytest.mark.parametrize("expnam,read_options,type_option", MAPS)
def test_statistics_of_the_distinct_points(maps, peld_run, expnam, read_options, type_option):
    m = peld.read(expnam, **read_options)
    # A plane that repeats the first one a cell further on counts once.
    distinct = m.array[tuple(slice(0, min(n, g)) for n, g in zip(m.array.shape, m.grid))]
    values = distinct.astype(np.float64)
    s = m.statistics()
    assert s["count"] == values.size
    assert (s["min"], s["max"]) == (values.min(), values.max())
    assert s["mean"] == pytest.approx(values.mean(), rel=1e-12, abs=1e-12)
    assert s["rms"] == pytest.approx(values.std(), rel=1e-12, abs=1e-12)
    # As the peak table states them.
    assert peld_run(*type_option, "-peaks", "-o", "s.pks", expnam).status == 0
    header, _ = peak_table("s.pks")
    assert header["distinct points"] == str(s["count"])
    for key, name in (("minimum", "min"), ("maximum", "max"), ("mean", "mean"), ("sigma", "rms")):
        assert header[key] == "%.5f" % s[name]


@pytest.mark.parametrize("search,search_options", SEARCHES)
@pytest.mark.parametrize("expnam,read_options,type_option", MAPS)
def test_peaks_are_the_tables(maps, peld_run, expnam, read_options, type_option, search,
                              search_options):
    run = peld_run(*type_option, "-peaks", *search_options, "-o", "p.pks", expnam)
    assert run.status == 0
    _, rows = peak_table("p.pks")
    peaks = peld.read(expnam, **read_options).peaks(**search)
    assert [as_row(p) for p in peaks] == rows
    assert all(isinstance(p, peld.Peak) and isinstance(p.frac, tuple) for p in peaks)


def test_peaks_of_the_difference_map_by_hand(maps):
    # Two Gaussians of 5 and 3 and one of -4 at (0.25, 0.25, 0.25), (0.5, 0.8, 0.75) and
    # (0.7, 0.6, 0.3), 0.6 A wide, on an 8 x 9 x 10 A cell sampled every 1/12; C1 on the first,
    # O1 0.4 A along a from the second.
    m = peld.read("diff.delf")
    plus, second, hole = m.peaks(sigma=2.0)
    assert [p.sign for p in (plus, second, hole)] == ["+", "+", "-"]
    assert [p.number for p in (plus, second, hole)] == [1, 2, 3]
    assert plus.frac == pytest.approx((0.25, 0.25, 0.25), abs=1e-3)
    assert plus.cart == pytest.approx((2.0, 2.25, 2.5), abs=1e-2)
    assert plus.height == pytest.approx(5.0, abs=1e-2)
    assert (plus.atom, plus.multiplicity) == ("C1", 1)
    assert plus.distance == pytest.approx(0.0, abs=1e-2)
    assert second.atom == "O1" and second.distance == pytest.approx(0.4, abs=0.05)
    assert hole.frac == pytest.approx((0.7, 0.6, 0.3), abs=2e-2)
    assert hole.height < 0 and hole.sigmas < 0
    s = m.statistics()
    assert plus.sigmas == pytest.approx((plus.height - s["mean"]) / s["rms"])
    assert m.peaks(sigma=2.0, npeaks=1) == [plus, hole._replace(number=2)]

