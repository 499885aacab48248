"""Map.to_gemmi() against gemmi's reading of the program's CCP4 maps of the same map, and the
notebook view and Map.report_html() against the program's report."""
import subprocess
import sys
import warnings

import gemmi
import numpy as np
import pytest

import peld

from test_symmetry import as_ops, ccp4_symmetry_records

# The example, maps with sections along a, b and c, and a space group no table names (P 1 in
# the CCP4 header).
MAPS = ["quartz", "msect1", "msect2", "msect3", "badgroup"]


def stored_along_abc(ccp4):
    """A CCP4 map's values as the file stores them, put in the order a, b, c by MAPC, MAPR, MAPS."""
    stored = np.array(ccp4.grid, copy=False)
    axes = [ccp4.header_i32(word) - 1 for word in (17, 18, 19)]
    return np.transpose(stored, np.argsort(axes))


def same_cell(grid, ccp4):
    """The cell of a grid against a CCP4 header's, whose six numbers are 32-bit reals."""
    mine = grid.unit_cell.parameters
    theirs = ccp4.grid.unit_cell.parameters
    return [np.float32(x) for x in mine] == [np.float32(x) for x in theirs]


def check_group(grid, path):
    """gemmi's setting of the operations that the CCP4 map lists."""
    assert as_ops(op.triplet() for op in grid.spacegroup.operations()) == \
        as_ops(ccp4_symmetry_records(path)) or grid.spacegroup.hm == "P 1"


def placed_in_cell(m):
    """The map's own points put where they lie in one period of its cell, by hand: grid point
    origin + (i, j, k) at its index modulo the divisions, NaN where the map has no point. Of two
    points one period apart the first along each axis is taken, as the map's file order gives."""
    placed = np.full(m.grid, np.nan, dtype=np.float32)
    array = m.array
    for index in reversed(list(np.ndindex(*array.shape))):
        at = tuple((o + i) % n for o, i, n in zip(m.origin, index, m.grid))
        placed[at] = array[index]
    return placed


@pytest.mark.parametrize("expnam", MAPS)
def test_map_points_as_gemmi_reads_the_ccp4_map(maps, peld_run, expnam):
    assert peld_run("-ccp4", "-o", "map.ccp4", expnam).status == 0
    ccp4 = gemmi.read_ccp4_map("map.ccp4")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", peld.Warning)
        m = peld.read(expnam)
    grid = m.to_gemmi()
    values = np.array(grid, copy=False)
    assert isinstance(grid, gemmi.FloatGrid)
    assert values.shape == m.grid
    assert np.array_equal(values, placed_in_cell(m), equal_nan=True)  # every value
    # gemmi's own placing of the CCP4 map's points in its cell, without its symmetry.
    ccp4.setup(float("nan"), gemmi.MapSetup.NoSymmetry)
    assert np.array_equal(values, np.array(ccp4.grid, copy=False), equal_nan=True)
    assert same_cell(grid, ccp4)
    assert grid.spacegroup.hm == ccp4.grid.spacegroup.hm
    if expnam != "badgroup":
        check_group(grid, "map.ccp4")
        assert grid.spacegroup.number == m.space_group_number


def test_gemmi_interpolates_the_map_where_it_lies(maps):
    # The example covers its cell: gemmi's interpolation at a fractional position is the map's.
    m = peld.read("quartz")
    grid = m.to_gemmi()
    for frac in [(0.3, 0.2, 0.1), (0.5, 0.5, 0.5), (0.05, 0.9, 0.73), (0.0, 0.0, 0.0)]:
        position = grid.unit_cell.orthogonalize(gemmi.Fractional(*frac))
        assert grid.interpolate_value(position) == pytest.approx(m.interpolate([frac])[0], abs=1e-5)


@pytest.mark.parametrize("expnam", MAPS)
def test_whole_cell_as_gemmi_reads_the_cell_map(maps, peld_run, expnam):
    run = peld_run("-ccp4", "-cell", "-o", "cell.ccp4", expnam)
    assert run.status == 0
    ccp4 = gemmi.read_ccp4_map("cell.ccp4")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        m = peld.read(expnam)
        grid = m.to_gemmi(cell=True)
    # The warnings of the -ccp4 -cell run, the points outside the map's reach among them.
    assert "".join(str(w.message) + "\n" for w in caught) == run.err
    values = np.array(grid, copy=False)
    assert values.shape == m.grid
    assert np.array_equal(values, stored_along_abc(ccp4))
    assert same_cell(grid, ccp4)
    assert grid.spacegroup.hm == ccp4.grid.spacegroup.hm


@pytest.mark.parametrize("expnam", ["quartz", "msect3"])
def test_gemmi_expands_the_map_as_the_whole_cell_is_filled(maps, peld_run, expnam):
    # The example's equivalent points hold equal values, and P 1 has no images to disagree.
    assert peld_run("-ccp4", "-o", "map.ccp4", expnam).status == 0
    ccp4 = gemmi.read_ccp4_map("map.ccp4")
    ccp4.setup(float("nan"))
    expanded = np.array(ccp4.grid, copy=False)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", peld.Warning)
        whole = np.array(peld.read(expnam).to_gemmi(cell=True), copy=False)
    reached = ~np.isnan(expanded)
    assert reached.any()
    assert np.array_equal(expanded[reached], whole[reached])
    assert np.all(whole[~reached] == 0)


def test_quartz_grid_by_hand(maps):
    grid = peld.read("quartz").to_gemmi()
    assert (grid.nu, grid.nv, grid.nw) == (20, 20, 24)  # the cell's divisions
    assert grid.spacegroup.hm == "P 32 2 1"
    assert grid.unit_cell.parameters == (4.9137, 4.9137, 5.4047, 90.0, 90.0, 120.0)
    assert grid.get_value(10, 0, 0) == np.float32(2.370672)


def test_without_gemmi_a_clear_error(maps):
    # gemmi blocked in a Python of its own: its import then fails as a missing module's does.
    code = ("import sys; sys.modules['gemmi'] = None\n"
            "import peld\n"
            "m = peld.read('quartz')\n"
            "try:\n"
            "    m.to_gemmi()\n"
            "except peld.Error as error:\n"
            "    print(error)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout == ("Map.to_gemmi() needs the module gemmi: apt-get install python3-gemmi, "
                           "or pip install gemmi.\n")


def summary_of(report):
    start = report.index(b'<section id="summary">')
    end = report.index(b"</section>\n", start) + len(b"</section>\n")
    return report[start:end]


# expnam, write()'s options for the report
REPORTS = [
    ("quartz", {}),
    ("quartz", {"sigma": 2.0, "npeaks": 3, "levels": 0.5}),
    ("msect1", {}),
    ("diff.delf", {"levels": 2.0}),
    ("quartz", {"view_3d": False}),
    ("diff.delf", {"view_3d": True}),
]


@pytest.mark.parametrize("expnam,options", REPORTS)
def test_report_html_and_notebook_view_are_the_reports_bytes(maps, expnam, options):
    m = peld.read(expnam)
    m.write("map.html", "report", **options)
    report = open("map.html", "rb").read()
    assert m.report_html(**options).encode() == report
    if not options:
        assert m._repr_html_().encode() == summary_of(report)


def test_notebook_view_by_hand(maps):
    view = peld.read("quartz")._repr_html_()
    assert view.startswith('<section id="summary">\n<h2>Summary</h2>\n<table class="summary">\n')
    assert "<tr><th scope=\"row\">Map file</th><td>quartz.fclc</td></tr>" in view
    assert "<svg" in view and view.endswith("</svg>\n</section>\n")


def test_report_html_faults_as_write(maps):
    m = peld.read("nocell.delf")  # no cell
    assert m._repr_html_() is None  # Jupyter shows repr() instead
    with pytest.raises(peld.Error) as written:
        m.write("x.html", "report")
    with pytest.raises(peld.Error) as raised:
        m.report_html()
    assert str(raised.value) == str(written.value)
    assert str(raised.value).startswith("Error: Bad unit cell volume")
    with pytest.raises(TypeError, match="report_html\\(\\) takes no option 'cell'"):
        peld.read("quartz").report_html(cell=True)


def view_of(report):
    start = report.index(b'<section id="view-3d">')
    end = report.index(b"</script>\n</section>\n", start) + len(b"</script>\n</section>\n")
    return report[start:end]


def test_report_without_its_3d_view_is_the_programs_no3d_page(maps, peld_run):
    m = peld.read("quartz")
    m.write("flat.html", "report", view_3d=False)
    assert peld_run("-report", "-no3d", "quartz").status == 0
    flat = open("flat.html", "rb").read()
    assert flat == open("quartz.html", "rb").read()
    assert b"view-3d" not in flat
    m.write("whole.html", "report")
    whole = open("whole.html", "rb").read()
    view = view_of(whole)
    assert whole.replace(view, b"") == flat


@pytest.mark.parametrize("expnam", ["quartz", "diff.delf"])
def test_3d_view_is_the_reports_section_in_a_frame(maps, expnam):
    import html

    m = peld.read(expnam)
    view = m.view_3d()
    assert isinstance(view, peld.View3D)
    section = view_of(m.report_html().encode())
    assert view.page.startswith("<!DOCTYPE html>\n")
    assert view_of(view.page.encode()) == section
    frame = view._repr_html_()
    assert frame.startswith('<iframe srcdoc="') and frame.endswith("></iframe>")
    source = frame[len('<iframe srcdoc="'):frame.index('" width=')]
    assert '"' not in source and "<" not in source
    assert html.unescape(source) == view.page
    # Another level: the slider's, the caption's and the script's starting value.
    other = m.view_3d(level=4.5).page
    assert 'id="view-3d-level" min="0.5" max="10" step="0.1" value="4.5"' in other
    assert '<span id="view-3d-level-words">4.5</span>' in other and '"level":4.5,' in other


def test_3d_view_refuses_a_level_beyond_the_slider(maps):
    m = peld.read("quartz")
    for level in (0.4, 10.5, float("nan")):
        with pytest.raises(ValueError, match="level must be 0.5 to 10"):
            m.view_3d(level)
    with pytest.raises(TypeError, match="takes no option 'view_3d'"):
        m.write("x.ccp4", "ccp4", view_3d=False)
