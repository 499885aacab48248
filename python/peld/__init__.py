"""GSAS Fourier maps as numpy arrays, with the cell and atoms of their phase.

    >>> import peld
    >>> m = peld.read("examples/quartz")
    >>> m.array.shape
    (21, 21, 25)
    >>> m.write("quartz.ccp4", "ccp4")

peld.read() finds and reads the files as a batch run of the peld program does, and Map.write()
writes exactly the program's bytes. A fault that ends a run of the program raises peld.Error
with the program's message; its warnings are warnings.warn() of category peld.Warning.
"""
from ._peld import Atom, Error, Map, Peak, Warning, __version__, read
from ._view import View3D

__all__ = ["Atom", "Error", "Map", "Peak", "View3D", "Warning", "__version__", "read"]
