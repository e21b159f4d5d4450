# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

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
    if path is not None:
        candidates = [os.fspath(path)]
    else:
        candidates = candidate_paths()
    return first_existing(candidates, "TavrixAlg shared library", ENVIRONMENT_VARIABLE)


def find_companion(path, variable, names, what, build_folder):
    """The path of a library that comes beside the classic one: `path`, else
    `variable`, else the package's folder, the folder above it, beside
    TAVRIXALG_LIBRARY or in `build_folder` of the build that holds it, or, in
    a source checkout, `build_folder` of the dev build."""
    if path is not None:
        candidates = [os.fspath(path)]
    elif os.environ.get(variable):
        candidates = [os.environ[variable]]
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        folders = [here, os.path.dirname(here)]
        classic = os.environ.get(ENVIRONMENT_VARIABLE)
        if classic:
            # The classic library of a build lies in its src/ folder.
            classic_folder = os.path.dirname(os.path.abspath(classic))
            folders += [os.path.join(os.path.dirname(classic_folder), build_folder), classic_folder]
        folders.append(os.path.join(os.path.dirname(os.path.dirname(here)), "build", "dev", build_folder))
        candidates = [os.path.join(folder, name) for folder in folders for name in names]
    return first_existing(candidates, what, variable)


def first_existing(candidates, what, variable):
    """The absolute path of the first candidate that is a file; else
    LibraryNotFoundError naming every place looked at and `variable`."""
    from .errors import LibraryNotFoundError

    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.abspath(candidate)
    raise LibraryNotFoundError(
        f"{what} not found; looked for " + ", ".join(candidates) + f" (set {variable} to its path)"
    )


def opened_once(registry, lock, path, make):
    """The object `make(path)` gives for the library file at `path`, made once
    per file: the key is the file itself (device and inode), so a link, the
    SONAME or another spelling reaches the same object and the same state."""
    status = os.stat(path)
    key = (status.st_dev, status.st_ino)
    with lock:
        opened = registry.get(key)
        if opened is None:
            opened = make(path)
            registry[key] = opened
        return opened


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
