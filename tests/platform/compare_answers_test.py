# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The tolerance rules of compare_answers: what may differ between platforms and what may not."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_answers  # noqa: E402

CALDATA = "caldata 0 " + "00" * 336
FIXED_MATRIX = "setconfig 0 0000000000" + "07020a" + "00" * 12  # flags 0x07: no floats
RAW = "compute 0 " + "00" * 20


def float_result(*values):
    data = struct.pack("<%df" % len(values), *values)
    return (data + bytes(36 - len(data))).hex()


def fixed_result(*values):
    data = struct.pack("<%dh" % len(values), *values)
    return (data + bytes(36 - len(data))).hex()


def next_up(value):
    (bits,) = struct.unpack("<I", struct.pack("<f", value))
    return struct.unpack("<f", struct.pack("<I", bits + 1))[0]


def run(calls, reference, candidate, exact=False):
    return compare_answers.compare([c.split() for c in calls], reference, candidate, exact)


class CompareAnswersTest(unittest.TestCase):
    def test_tolerance_table(self):
        one = 0.5
        cases = [
            # name, calls, reference answers, candidate answers, exact, faults, results within the tolerance
            ("identical", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(one, 0, 0)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(one, 0, 0)], False, 0, 0),
            ("float one ulp apart", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(one, 2, 3)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(next_up(one), 2, 3)], False, 0, 1),
            ("signed zeros", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(0.0, 1, 1)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(-0.0, 1, 1)], False, 0, 1),
            ("float two ulps apart", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(one, 0, 0)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(next_up(next_up(one)), 0, 0)], False, 1, 0),
            ("one ulp with exact", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(one, 0, 0)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(next_up(one), 0, 0)], True, 1, 0),
            ("bytes past the values", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(1, 0, 0)],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(1, 0, 0, 1e-45)], False, 1, 0),
            ("fixed point one count apart", [CALDATA, FIXED_MATRIX, RAW],
             ["caldata 0 -> 1 -", "setconfig 0 -> 1 -", "compute 0 -> 1 " + fixed_result(32767, 0, 4)],
             ["caldata 0 -> 1 -", "setconfig 0 -> 1 -", "compute 0 -> 1 " + fixed_result(32767, 0, 5)], False, 1, 0),
            ("return code", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 0 -"],
             ["caldata 0 -> 1 -", "compute 0 -> 1 " + float_result(1, 0, 0)], False, 1, 0),
            ("configuration block", ["getconfig 0"], ["getconfig 0 -> 1 00070201001f010a000000000000000000000000"],
             ["getconfig 0 -> 1 00070201001f010a000000000000000000000001"], False, 1, 0),
            ("missing answer", [CALDATA, RAW], ["caldata 0 -> 1 -", "compute 0 -> 0 -"], ["caldata 0 -> 1 -"],
             False, 1, 0),
        ]
        for name, calls, reference, candidate, exact, faults, within in cases:
            with self.subTest(name):
                report = run(calls, reference, candidate, exact)
                self.assertEqual(len(report.faults), faults, report.faults)
                self.assertEqual(report.differing, within)

    def test_form_changes_with_the_next_processed_record(self):
        # The record after the switch to fixed point is dropped: its result is
        # the earlier float one and keeps the float tolerance; the next
        # processed record is fixed point and must match exactly.
        one_half = 0.5
        before = float_result(one_half, 0, 0)
        calls = [CALDATA, RAW, FIXED_MATRIX, RAW, RAW]
        reference = ["caldata 0 -> 1 -", "compute 0 -> 1 " + before, "setconfig 0 -> 1 -",
                     "compute 0 -> 1 " + before, "compute 0 -> 1 " + fixed_result(100, 0, 0)]
        candidate = list(reference)
        candidate[3] = "compute 0 -> 1 " + float_result(next_up(one_half), 0, 0)
        self.assertEqual(run(calls, reference, candidate).faults, [])
        candidate[4] = "compute 0 -> 1 " + fixed_result(101, 0, 0)
        self.assertEqual(len(run(calls, reference, candidate).faults), 1)

    def test_rejected_configuration_keeps_the_form(self):
        # 129 (bad output mode) stores nothing: results stay floats.
        bad_mode = "setconfig 0 0000000000" + "070009" + "00" * 12
        calls = [CALDATA, bad_mode, RAW]
        reference = ["caldata 0 -> 1 -", "setconfig 0 -> 129 -", "compute 0 -> 1 " + float_result(0.25, 0, 0)]
        candidate = reference[:2] + ["compute 0 -> 1 " + float_result(next_up(0.25), 0, 0)]
        self.assertEqual(run(calls, reference, candidate).faults, [])


if __name__ == "__main__":
    unittest.main()
