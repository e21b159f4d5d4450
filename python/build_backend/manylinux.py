# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The manylinux platform tag a wheel's native libraries earn, read from the
libraries themselves (PEP 600: manylinux_GLIBCMAJOR_GLIBCMINOR_ARCH).

A library may run on every Linux whose glibc is at least the newest symbol
version it needs (GLIBC_x.y in its version needs) and that provides the
libraries it links; the policy allows only a few system libraries. This is
what the usual wheel auditor checks, in the standard library alone, for the
simple case at hand: libraries that need nothing but glibc's own parts.

  python3 manylinux.py LIBRARY...      prints the tag the libraries earn
  python3 manylinux.py --wheel WHEEL   checks that a wheel's tag is the one its
                                       libraries earn and that they are stripped

Exits 1 on a fault, naming the library and what it needs.
"""
import os
import re
import struct
import sys
import tempfile
import zipfile

# The libraries a manylinux wheel may link without carrying them (PEP 600's
# policy list, the part that concerns programs without a GUI).
ALLOWED_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0", "libgcc_s.so.1",
    "libstdc++.so.6", "libresolv.so.2", "libutil.so.1", "libnsl.so.1", "libcrypt.so.1",
    "ld-linux-x86-64.so.2", "ld-linux.so.2", "ld-linux-aarch64.so.1", "ld-linux-armhf.so.3",
}
MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64", 40: "armv7l"}
SHT_DYNAMIC, SHT_SYMTAB, SHT_GNU_VERNEED = 6, 2, 0x6FFFFFFE
DT_NEEDED = 1


class ElfError(Exception):
    pass


def read_elf(path):
    """Machine, needed libraries, versions needed, and whether a symbol table or debugging sections remain."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        raise ElfError(f"{path}: not a little-endian ELF file")
    wide = data[4] == 2
    machine = struct.unpack_from("<H", data, 18)[0]
    if wide:
        shoff, = struct.unpack_from("<Q", data, 40)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 58)
    else:
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)

    sections = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if wide:
            name, kind, _, _, offset, size, link = struct.unpack_from("<IIQQQQI", data, at)
        else:
            name, kind, _, _, offset, size, link = struct.unpack_from("<IIIIIII", data, at)
        sections.append((name, kind, offset, size, link))

    def string(section_index, offset):
        base = sections[section_index][2] + offset
        return data[base:data.index(b"\0", base)].decode()

    names = [string(shstrndx, s[0]) for s in sections]
    needed, versions = set(), set()
    for (_, kind, offset, size, link) in sections:
        if kind == SHT_DYNAMIC:
            entry = 16 if wide else 8
            for at in range(offset, offset + size, entry):
                tag, value = struct.unpack_from("<qQ" if wide else "<iI", data, at)
                if tag == DT_NEEDED:
                    needed.add(string(link, value))
        elif kind == SHT_GNU_VERNEED:
            at = offset
            while True:
                _, count, _, aux, following = struct.unpack_from("<HHIII", data, at)
                entry = at + aux
                for _ in range(count):
                    _, _, _, name, next_aux = struct.unpack_from("<IHHII", data, entry)
                    versions.add(string(link, name))
                    entry += next_aux
                if not following:
                    break
                at += following
    unstripped = [n for n, s in zip(names, sections) if s[1] == SHT_SYMTAB or n.startswith(".debug")]
    return MACHINES.get(machine), needed, versions, unstripped


def glibc_version(versions):
    """The newest GLIBC_x.y among the versions, as (x, y)."""
    found = [tuple(int(p) for p in m.groups()) for m in
             (re.fullmatch(r"GLIBC_(\d+)\.(\d+)(?:\.\d+)?", v) for v in versions) if m]
    return max(found, default=(2, 5))


def earned_tag(paths):
    """The tag all the libraries earn together, and the faults that stop any."""
    faults, arches, newest = [], set(), (2, 5)  # the oldest glibc a manylinux tag names
    for path in paths:
        machine, needed, versions, _ = read_elf(path)
        arches.add(machine)
        outside = sorted(needed - ALLOWED_LIBRARIES)
        if outside:
            faults.append(f"{os.path.basename(path)} links {', '.join(outside)}, which manylinux does not allow")
        newest = max(newest, glibc_version(versions))
    if len(arches) != 1 or None in arches:
        faults.append(f"the libraries are for {sorted(map(str, arches))}, not one known machine")
        return None, faults
    return f"manylinux_{newest[0]}_{newest[1]}_{arches.pop()}", faults


def check_wheel(wheel):
    faults = []
    with zipfile.ZipFile(wheel) as archive, tempfile.TemporaryDirectory() as work:
        libraries = [n for n in archive.namelist() if re.search(r"\.so(\.\d+)*$", n)]
        tags = [line.split(":", 1)[1].strip() for n in archive.namelist() if n.endswith(".dist-info/WHEEL")
                for line in archive.read(n).decode().splitlines() if line.startswith("Tag:")]
        paths = []
        for name in libraries:
            paths.append(archive.extract(name, work))
        tag, faults = earned_tag(paths)
        for path in paths:
            leftover = read_elf(path)[3]
            if leftover:
                faults.append(f"{os.path.basename(path)} is not stripped: {', '.join(leftover)}")
        platforms = {t.rsplit("-", 1)[1] for t in tags}
        print(f"{os.path.basename(wheel)}: tagged {', '.join(sorted(platforms))}; its {len(paths)} libraries "
              f"earn {tag}")
        if platforms != {tag}:
            faults.append(f"the wheel is tagged {sorted(platforms)}, its libraries earn {tag}")
    return faults


def main(argv):
    if argv[:1] == ["--wheel"] and len(argv) == 2:
        faults = check_wheel(argv[1])
    elif argv and not argv[0].startswith("-"):
        tag, faults = earned_tag(argv)
        if tag:
            print(tag)
    else:
        print(__doc__.strip().splitlines()[-6], file=sys.stderr)
        return 2
    for fault in faults:
        print(f"manylinux: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
