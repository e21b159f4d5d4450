# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""tavrix calibrate driven as a user would: simulated recordings in, a record
or a refusal out, and every bad input with its message and exit code."""
import os
import struct

import tavrixalg

from cli_support import ToolTestCase, run_tool
from tavrixalg import records

REFUSED = 3


class CalibrateTest(ToolTestCase):
    def simulate(self, name, profile, *options):
        prefix = self.path(name)
        self.run_ok("simulate", "--profile", profile, "--mag-distortion", "1", "--out", prefix, *options)
        return prefix + ".raw", prefix + ".cal"

    def test_dance_gives_a_complete_record_and_a_report(self):
        raw, cal = self.simulate("dance", "dance", "--seconds", "170")
        out = self.path("new.cal")
        done = self.run_ok("calibrate", raw, cal, "--out", out)
        for line in ("coverage:", "residual:", "field: strength", "dip 60.0", "change from CAL:",
                     "magnetometer offset", "verdict: good"):
            self.assertIn(line, done.stdout)
        self.assertIn("wrote", done.stderr)
        with open(out, "rb") as f:
            new = f.read()
        with open(cal, "rb") as f:
            old = f.read()
        self.assertEqual(len(new), 336)
        self.assertEqual(new[2:4], old[2:4])  # the marker
        self.assertNotEqual(new[32:80], old[32:80])  # the magnetometer was refitted
        self.assertEqual(new[288:300], old[288:300])  # gyro offsets carried over
        # The library takes the record (a wrong marker would raise).
        tavrixalg.Library().units[0].calibrate(new)

    def test_no_record_gives_a_complete_record_from_the_recording_alone(self):
        raw, _ = self.simulate("dance", "dance", "--seconds", "170", "--mag-turn", "3")
        out = self.path("new.cal")
        done = self.run_ok("calibrate", raw, "--out", out)
        for line in ("measured (no CAL):", "field: strength 1.0000", "magnetometer turned",
                     "accelerometer turned", "gyro x scale", "gyro y scale", "verdict: good"):
            self.assertIn(line, done.stdout)
        self.assertNotIn("change from CAL", done.stdout)
        with open(out, "rb") as f:
            new = f.read()
        self.assertEqual(len(new), 336)
        self.assertEqual(new[2:4], b"\xc1\xe3")  # the marker
        tavrixalg.Library().units[0].calibrate(new)

    def test_refusals_say_what_motion_is_missing_and_write_nothing(self):
        cases = [
            ("pan", "pan", [], True, "turned about one axis only"),
            ("still", "still", [], True, "hardly turned"),
            ("short", "dance", ["--seconds", "0.5"], True, "usable records"),
            ("few poses, no record", "dance", ["--seconds", "120"], False, "7 still poses, the fit needs 9"),
        ]
        for name, profile, options, with_cal, says in cases:
            with self.subTest(name):
                raw, cal = self.simulate(name, profile, *options)
                out = self.write(name + ".new.cal", b"kept")
                done = self.assert_fails(["calibrate", raw, *([cal] if with_cal else []), "--out", out], REFUSED, says)
                self.assertIn("nothing written", done.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"kept")

    def test_bad_inputs(self):
        raw, cal = self.simulate("pan", "pan")
        good = records.calibration_record()
        bad_marker = bytearray(good)
        bad_marker[2:4] = b"\x00\x00"
        empty_mag = bytearray(good)
        empty_mag[44:48] = struct.pack("<f", 0.0)
        files = {
            "bad-marker.cal": bytes(bad_marker),
            "empty-mag.cal": bytes(empty_mag),
            "short.cal": good[:300],
            "odd.raw": b"\x00" * 30,
        }
        for name, data in files.items():
            self.write(name, data)
        out = self.path("out.cal")
        cases = [
            ([raw, cal], 2, "--out NEW.cal"),
            ([raw, cal, cal, "--out", out], 2, "expected a recording and, if the unit has one"),
            (["--out", out], 2, "expected a recording"),
            ([raw, cal, "--out", cal], 2, cal),
            ([raw, cal, "--out", raw], 2, raw),
            ([self.path("missing.raw"), cal, "--out", out], 1, "missing.raw"),
            ([raw, self.path("bad-marker.cal"), "--out", out], 1, "marker"),
            ([raw, self.path("empty-mag.cal"), "--out", out], 1, "magnetometer matrix"),
            ([raw, self.path("short.cal"), "--out", out], 1, "300 bytes"),
            ([self.path("odd.raw"), cal, "--out", out], 1, "30 bytes"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                self.assert_fails(["calibrate", *args], code, message)
                self.assertFalse(os.path.exists(out))

    def test_help_names_the_exit_codes(self):
        done = run_tool("calibrate", "--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn("3 refused", done.stdout)
