# The types of the compiled module _peld, whose names the package peld gives. The docstrings of
# the module itself (help(peld.Map)) say what each does.
from os import PathLike
from typing import Any, NamedTuple, TypedDict

import numpy as np
import numpy.typing as npt

from ._view import View3D

__version__: str

_Path = str | bytes | PathLike[str] | PathLike[bytes]

class Error(RuntimeError): ...
class Warning(UserWarning): ...

class Atom(NamedTuple):
    label: str
    element: str
    x: float
    y: float
    z: float
    occupancy: float

class Peak(NamedTuple):
    number: int
    sign: str
    height: float
    sigmas: float
    frac: tuple[float, float, float]
    cart: tuple[float, float, float]
    atom: str
    distance: float | None
    multiplicity: int

class _Statistics(TypedDict):
    count: int
    min: float
    max: float
    mean: float
    rms: float

class Map:
    @property
    def type(self) -> str: ...
    @property
    def title(self) -> str: ...
    @property
    def phase_name(self) -> str: ...
    @property
    def cell(self) -> tuple[float, float, float, float, float, float]: ...
    @property
    def space_group(self) -> str: ...
    @property
    def space_group_number(self) -> int: ...
    @property
    def operations(self) -> list[str]: ...
    @property
    def atoms(self) -> list[Atom]: ...
    @property
    def grid(self) -> tuple[int, int, int]: ...
    @property
    def origin(self) -> tuple[int, int, int]: ...
    @property
    def orthogonalization(self) -> npt.NDArray[np.float64]: ...
    @property
    def array(self) -> npt.NDArray[np.float32]: ...
    def interpolate(self, frac: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
    def statistics(self) -> _Statistics: ...
    def peaks(self, sigma: float = 3.0, npeaks: int = 50) -> list[Peak]: ...
    def write(self, path: _Path, format: str, **options: float | int | bool) -> None: ...
    # A gemmi.FloatGrid; gemmi ships no type information of its own.
    def to_gemmi(self, cell: bool = False) -> Any: ...
    def report_html(self, **options: float | int | bool) -> str: ...
    def view_3d(self, level: float = 3.0) -> View3D: ...
    def _repr_html_(self) -> str | None: ...

def read(expnam: _Path, map_type: str | None = None, phase: int | None = None) -> Map: ...
