#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Checks a built TavrixAlg.dll against the export table Windows hosts rely on.

Reads `objdump -p` and `objdump -f` of the DLL and asserts its machine type,
that exactly the six functions are exported, each by its plain name (no @N
decoration, no extra underscore) at its fixed ordinal, and that it imports
only from the system DLLs named below (the C and C++ runtimes are linked in).
With --host, also that a host program linked through the import library
imports the six functions from TavrixAlg.dll by those names.
With --def, the exports expected are those of that .def file (names at
their ordinals, and the DLL its LIBRARY line names) instead of the six.
Prints what it found and exits non-zero on any difference.
"""
import argparse
import re
import subprocess
import sys

EXPORTS = {
    1: "_tavrixGetDllVersion",
    2: "_tavrixalgorithm_caldata",
    3: "_tavrixalgorithm_compute",
    4: "_tavrixalgorithm_getconfig",
    5: "_tavrixalgorithm_reset",
    6: "_tavrixalgorithm_setconfig",
}

# What objdump calls each machine: file format, architecture, optional-header magic.
MACHINES = {
    "i386": ("pei-i386", "i386", "010b"),
    "x86-64": ("pei-x86-64", "i386:x86-64", "020b"),
}

SYSTEM_IMPORTS = ["KERNEL32.dll", "msvcrt.dll"]


def objdump(tool, flag, path):
    return subprocess.run([tool, flag, path], check=True, capture_output=True, text=True).stdout


def machine_of(headers, private):
    file_format = re.search(r"file format (\S+)", headers)
    architecture = re.search(r"architecture: ([^,\s]+)", headers)
    magic = re.search(r"^Magic\s+([0-9a-fA-F]+)", private, re.M)
    return tuple(m.group(1).lower() if m else None for m in (file_format, architecture, magic))


def exported_names(private):
    """Maps ordinal to name from the export directory's name table."""
    base = re.search(r"^Ordinal Base\s+(\d+)", private, re.M)
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\t.*\n)*)", private)
    if not base or not table:
        return {}, 0
    names = {}
    for line in table.group(1).splitlines():
        # "[   2] name" counts from the ordinal base; newer objdumps also print
        # "+base[   3]" with the ordinal itself.
        m = re.match(r"\s*\[\s*(\d+)\]\s*(?:\+base\[\s*(\d+)\]\s*)?(\S+)\s*$", line)
        if m:
            ordinal = int(m.group(2)) if m.group(2) else int(m.group(1)) + int(base.group(1))
            names[ordinal] = m.group(3)
    address_entries = re.search(r"Export Address Table\s+([0-9a-fA-F]+)", private)
    return names, int(address_entries.group(1), 16) if address_entries else 0


def imported_dlls(private):
    return re.findall(r"^\s*DLL Name: (\S+)", private, re.M)


def names_imported_from(private, dll):
    block = re.search(r"DLL Name: %s\n[ \t]*vma:.*\n((?:[ \t]+[0-9a-fA-F]+[ \t]+\d+[ \t]+\S+.*\n)*)" % re.escape(dll), private)
    return sorted(line.split()[2] for line in block.group(1).splitlines()) if block else []


def def_exports(path):
    """The DLL name and the {ordinal: name} a .def file declares."""
    library, exports = None, {}
    with open(path) as f:
        for line in f:
            words = line.split(";", 1)[0].split()
            if len(words) >= 2 and words[0] == "LIBRARY":
                library = words[1]
            elif len(words) >= 2 and words[1].startswith("@"):
                exports[int(words[1][1:])] = words[0]
    return library, exports


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    parser.add_argument("--host", help="a host program linked through the import library")
    parser.add_argument("--def", dest="def_file", help="expect the exports of this .def file")
    parser.add_argument("dll")
    args = parser.parse_args()
    library, expected = "TavrixAlg.dll", EXPORTS
    if args.def_file:
        library, expected = def_exports(args.def_file)

    private = objdump(args.objdump, "-p", args.dll)
    headers = objdump(args.objdump, "-f", args.dll)
    faults = []

    machine = machine_of(headers, private)
    print(f"machine: format {machine[0]}, architecture {machine[1]}, magic {machine[2]}")
    if machine != MACHINES[args.machine]:
        faults.append(f"machine {machine}, expected {MACHINES[args.machine]}")

    names, address_entries = exported_names(private)
    for ordinal in sorted(names):
        print(f"export: {ordinal} {names[ordinal]}")
    if names != expected:
        faults.append(f"exports {names}, expected {expected}")
    if address_entries != len(expected):
        faults.append(f"{address_entries} entries in the export address table, expected {len(expected)}")

    imports = imported_dlls(private)
    print(f"imports: {' '.join(imports)}")
    if sorted(i.lower() for i in imports) != sorted(i.lower() for i in SYSTEM_IMPORTS):
        faults.append(f"imports {imports}, expected {SYSTEM_IMPORTS}")

    if args.host:
        linked = names_imported_from(objdump(args.objdump, "-p", args.host), library)
        print(f"host imports from {library}: {' '.join(linked)}")
        if linked != sorted(expected.values()):
            faults.append(f"host imports {linked}, expected {sorted(expected.values())}")

    for fault in faults:
        print(f"FAULT: {fault}")
    print(f"export table of {args.dll}: {'bad' if faults else 'ok'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
