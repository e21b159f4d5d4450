"""Finding and opening the shared library."""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "TAVRIXALG_LIBRARY"

if sys.platform == "win32":
    _NAMES = ("TavrixAlg.dll", "tavrixalg.dll", "libtavrixalg.dll")
elif sys.platform == "darwin":
    _NAMES = ("libtavrixalg.dylib",)
else:
    _NAMES = ("libtavrixalg.so",)


def candidate_paths():
    """Where the library is looked for, in order: the environment variable,
    then the package's own folder and the folder that holds the package, and
    in a source checkout (PYTHONPATH=python) the dev build of that checkout."""
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    above = os.path.dirname(here)
    dev_build = os.path.join(os.path.dirname(above), "build", "dev", "src")
    return [os.path.join(folder, name) for folder in (here, above, dev_build) for name in _NAMES]


def find_library(path=None):
    """The path of the library to load: `path` if given, else the first
    candidate that exists."""
    from .errors import LibraryNotFoundError

    if path is not None:
        candidates = [os.fspath(path)]
    else:
        candidates = candidate_paths()
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.abspath(candidate)
    raise LibraryNotFoundError(
        "TavrixAlg shared library not found; looked for "
        + ", ".join(candidates)
        + f" (set {ENVIRONMENT_VARIABLE} to its path)"
    )


def open_library(path):
    """Loads the library and declares the six functions."""
    lib = ctypes.CDLL(path)
    c_int, c_void_p, c_char_p = ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p
    signatures = {
        "_tavrixGetDllVersion": [c_char_p],
        "_tavrixalgorithm_caldata": [c_int, c_void_p],
        "_tavrixalgorithm_compute": [c_int, c_void_p, c_void_p],
        "_tavrixalgorithm_getconfig": [c_int, c_void_p],
        "_tavrixalgorithm_reset": [c_int],
        "_tavrixalgorithm_setconfig": [c_int, c_void_p],
    }
    for name, argtypes in signatures.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = c_int
    return lib
