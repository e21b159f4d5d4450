#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Checks that the Python binding's copy of the host's formats
(python/tavrixalg/_host_format.py) says what include/tavrixalg.h says: the
header's macros are in no library the binding can ask, so this is where the
two are held together."""
import pathlib, re, runpy, struct, sys, types

ROOT = pathlib.Path(__file__).resolve().parents[2]
header = (ROOT / "include" / "tavrixalg.h").read_text()
macros = dict(re.findall(r"^#define (TAVRIX_\w+) (\S+?)u?f?$", header, re.M))
# Run as a file, not imported: the package's __init__ would want the built library.
py = types.SimpleNamespace(**runpy.run_path(str(ROOT / "python" / "tavrixalg" / "_host_format.py")))


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


# Each binding value and the macro it must equal (the config unit as the
# library rounds it to a 32-bit float).
pairs = [
    (py.RAW_RECORD_SIZE, "TAVRIX_RAW_RECORD_SIZE", int),
    (py.CONFIG_SIZE, "TAVRIX_CONFIG_SIZE", int),
    (py.RESULT_SIZE, "TAVRIX_RESULT_SIZE", int),
    (py.CAL_RECORD_SIZE, "TAVRIX_CAL_RECORD_SIZE", int),
    (py.CAL_MARKER, "TAVRIX_CAL_MARKER", lambda text: int(text, 0)),
    (py.OUTPUT_ANGLE_SCALE, "TAVRIX_OUTPUT_ANGLE_SCALE", float),
    (py.OUTPUT_UNIT_SCALE, "TAVRIX_OUTPUT_UNIT_SCALE", float),
    (as_float32(py.PI_AS_PRINTED / py.CONFIG_ANGLE_UNITS_PER_HALF_TURN), "TAVRIX_CONFIG_ANGLE_UNIT",
     lambda text: as_float32(float(text))),
]
bad = []
for value, name, parse in pairs:
    if name not in macros:
        bad.append(f"{name} is not in include/tavrixalg.h")
    elif parse(macros[name]) != value:
        bad.append(f"{name} is {macros[name]} in include/tavrixalg.h, {value!r} in the binding")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
