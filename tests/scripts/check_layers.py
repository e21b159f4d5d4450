#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Checks that includes in tools/ and src/ only run downward: a folder
includes from its own folder or from the folders listed for it below."""
import pathlib, re, sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
# Each folder and the folders it may include from (besides itself).
TOOLS = ["binding", "commands", "plotting", "realtime", "emulate", "outputs", "input", "smoothing", "session", "calibration", "analysis",
         "charts", "formats", "common", "sim", "platform"]
ALLOWED = {
    "commands": set(TOOLS) - {"binding"},
    # The replay library's C interface over the same code as replay.
    "binding": {"input", "smoothing", "session", "formats", "common", "platform"},
    # plot's road: a replay CSV, its truth or a recording read into a chart and a picture.
    "plotting": {"analysis", "charts", "input", "formats", "common", "platform"},
    "realtime": {"input", "outputs", "smoothing", "session", "calibration", "formats", "common", "platform"},
    "emulate": {"input", "sim", "common", "platform"},
    "outputs": {"formats", "common", "platform"},
    "input": {"common", "platform"},
    "smoothing": {"session", "calibration", "formats", "common", "platform"},
    "session": {"input", "formats", "common", "platform"},
    "calibration": {"common", "platform"},
    "analysis": {"formats", "charts", "common", "platform"},
    "charts": {"common", "platform"},
    "formats": {"common", "platform"},
    "common": {"platform"},
    "sim": set(),
    # Only what differs between POSIX and Windows; it needs nothing above it.
    "platform": set(),
}
SRC_LOW = {"records", "exact_maths", "geometry", "filters"}
SRC = {
    "api": {"records", "exact_maths", "filters", "conditioning", "orientation", "output", "feedback"},
    "kalman": {"records", "geometry", "conditioning"},
    "output": {"records", "exact_maths", "filters", "orientation"},
    "feedback": {"records", "exact_maths", "orientation"},
    "orientation": {"records", "exact_maths", "conditioning"},
    "conditioning": {"records", "exact_maths", "filters"},
    "filters": {"exact_maths"},
    "records": set(),
    "exact_maths": set(),
    "geometry": set(),
}
INCLUDE = re.compile(r'^#include "([^"/]+)/[^"]+"', re.M)
bad = []
for top, table in (("tools", ALLOWED), ("src", SRC)):
    for path in sorted((ROOT / top).rglob("*.[ch]pp")):
        folder = path.relative_to(ROOT / top).parts[0]
        if folder not in table:
            continue
        for target in INCLUDE.findall(path.read_text()):
            known = target in table or (top == "tools" and target in SRC)
            if known and target != folder and target in table and target not in table[folder]:
                bad.append(f"{path.relative_to(ROOT)} includes {target}/")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
