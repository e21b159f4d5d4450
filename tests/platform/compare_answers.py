#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Compares the answers two builds of the library gave to the same call stream.

Usage: compare_answers.py [--exact] STREAM REFERENCE CANDIDATE

STREAM is the call stream both runs read, REFERENCE and CANDIDATE the answer
files call_runner wrote for it. Return codes, configuration blocks, version
bytes and fixed-point results must be identical. A result in floating-point
form may differ from the reference by at most one unit in the last place of
each 32-bit float (the C runtimes' double-precision functions differ in their
last bits now and then, and rounding to float absorbs nearly all of it); with
--exact every answer must be byte-identical. Prints how many results differ
and by how much, and the first faults; exits 1 on any fault.
"""
import argparse
import struct
import sys

FLAG_FLOAT_OUTPUT = 0x08
DEFAULT_FORM = (1, True)  # what a calibration record leaves: angles, floats
VALUES_IN_FORM = {1: 3, 2: 9, 3: 4}
UNITS = range(4)
SHOWN_FAULTS = 10


def calls(path):
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and not words[0].startswith("#"):
                yield words


def answers(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f]


def ordered(bits):
    """Maps float bits to integers that are adjacent for adjacent floats (-0 and +0 one apart)."""
    return bits if bits < 0x80000000 else -(bits & 0x7FFFFFFF) - 1


class Forms:
    """Follows each unit's output form through the stream.

    A new form takes effect with the next processed record; a processed record
    shows in the reference as a result that differs from the unit's last one.
    """

    def __init__(self):
        self.pending = {u: DEFAULT_FORM for u in UNITS}
        self.current = dict(self.pending)
        self.last_result = {u: None for u in UNITS}

    def follow(self, words, reference):
        unit = int(words[1]) if len(words) > 1 and words[0] != "version" else None
        if unit not in UNITS:
            return
        rc = int(reference.split()[3])
        if words[0] == "caldata":
            self.pending[unit] = DEFAULT_FORM
        elif words[0] == "setconfig" and rc in (1, 130):
            block = bytes.fromhex(words[2])
            floats = bool(block[5] & FLAG_FLOAT_OUTPUT) if rc == 1 else self.pending[unit][1]
            self.pending[unit] = (block[6], floats)
        elif words[0] == "compute" and rc == 1:
            result = reference.split()[4]
            if result != self.last_result[unit]:
                self.current[unit] = self.pending[unit]
                self.last_result[unit] = result

    def of(self, unit):
        return self.current[unit]


def float_differences(reference, candidate, form):
    """Per-value ulp distances of two float results, or None when they may not differ like that."""
    count = VALUES_IN_FORM.get(form[0], 0)
    a, b = bytes.fromhex(reference), bytes.fromhex(candidate)
    if not form[1] or count == 0 or a[4 * count:] != b[4 * count:]:
        return None
    bits_a = struct.unpack_from("<%dI" % count, a)
    bits_b = struct.unpack_from("<%dI" % count, b)
    return [abs(ordered(x) - ordered(y)) for x, y in zip(bits_a, bits_b)]


class Report:
    def __init__(self):
        self.results = 0  # results the reference returned
        self.differing = 0  # of those, results that differ within the tolerance
        self.differing_values = 0
        self.worst = 0  # largest difference in ulp
        self.faults = []


def compare(stream, reference, candidate, exact=False):
    """Compares answer lines call by call; stream holds each call's words."""
    report = Report()
    if not (len(stream) == len(reference) == len(candidate)):
        report.faults.append(f"{len(stream)} calls, {len(reference)} reference and {len(candidate)} candidate answers")
    forms = Forms()
    for number, (words, ref, cand) in enumerate(zip(stream, reference, candidate), 1):
        forms.follow(words, ref)
        ref_fields, cand_fields = ref.split(), cand.split()
        is_result = words[0] == "compute" and ref_fields[3] == "1"
        report.results += is_result
        if ref != cand:
            distances = None
            if not exact and is_result and ref_fields[:4] == cand_fields[:4] and len(cand_fields) == 5:
                distances = float_differences(ref_fields[4], cand_fields[4], forms.of(int(words[1])))
            if distances is not None and max(distances) <= 1:
                report.differing += 1
                report.differing_values += sum(1 for d in distances if d)
                report.worst = max(report.worst, max(distances))
            else:
                detail = f" (ulps {distances})" if distances else ""
                report.faults.append(f"call {number} {' '.join(words[:2])}{detail}:\n"
                                     f"  reference {ref}\n  candidate {cand}")
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exact", action="store_true", help="every answer byte-identical")
    parser.add_argument("stream")
    parser.add_argument("reference")
    parser.add_argument("candidate")
    args = parser.parse_args()

    reference = answers(args.reference)
    candidate = answers(args.candidate)
    report = compare(list(calls(args.stream)), reference, candidate, args.exact)
    print(f"{args.candidate}: {min(len(reference), len(candidate))} answers, {report.results} results; "
          f"{report.differing} results differ within one float ulp ({report.differing_values} values, "
          f"largest {report.worst} ulp); {len(report.faults)} faults")
    for fault in report.faults[:SHOWN_FAULTS]:
        print(f"FAULT: {fault}")
    if len(report.faults) > SHOWN_FAULTS:
        print(f"... and {len(report.faults) - SHOWN_FAULTS} more faults")
    return 1 if report.faults else 0


if __name__ == "__main__":
    sys.exit(main())
