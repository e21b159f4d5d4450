# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""replay --estimator kalman --offline: forward and backward over a whole recording."""

import math
import os
import random
import subprocess
import unittest

from cli_support import TOOL, ToolTestCase, parse_csv

KALMAN = ["--estimator", "kalman"]
OFFLINE = KALMAN + ["--offline"]
ANGLES = ("azimuth_deg", "elevation_deg", "roll_deg")


def field_to_sensor(azimuth, elevation, roll):
    a, e, r = (math.radians(v) for v in (azimuth, elevation, roll))
    ca, sa, ce, se, cr, sr = math.cos(a), math.sin(a), math.cos(e), math.sin(e), math.cos(r), math.sin(r)
    rz = ((ca, sa, 0), (-sa, ca, 0), (0, 0, 1))
    ry = ((ce, 0, -se), (0, 1, 0), (se, 0, ce))
    rx = ((1, 0, 0), (0, cr, sr), (0, -sr, cr))

    def mul(p, q):
        return tuple(tuple(sum(p[i][k] * q[k][j] for k in range(3)) for j in range(3)) for i in range(3))

    return mul(rx, mul(ry, rz))


def rms_errors(rows, truth, until_s=None):
    """RMS total rotation error in degrees over the answered rows (up to until_s)."""
    squares = []
    for row, true in zip(rows, truth):
        if row["answer"] != "1" or (until_s is not None and float(true["time_s"]) >= until_s):
            continue
        a = field_to_sensor(*(float(row[k]) for k in ANGLES))
        b = field_to_sensor(*(float(true[k]) for k in ANGLES))
        trace = sum(a[i][j] * b[i][j] for i in range(3) for j in range(3))
        squares.append(math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1) / 2)))) ** 2)
    return math.sqrt(sum(squares) / len(squares))


def run_with_input(args, data, cwd, env=None):
    return subprocess.run([TOOL, *args], input=data, capture_output=True, cwd=cwd, timeout=120,
                          env=None if env is None else {**os.environ, **env})


class OfflineTest(ToolTestCase):
    def simulate(self, name, *options):
        self.run_ok("simulate", "--out", self.path(name), *options)
        with open(self.path(name + ".truth.csv")) as f:
            truth = parse_csv(f.read())
        return self.path(name + ".raw"), self.path(name + ".cal"), truth

    def test_offline_is_closer_to_the_truth_than_the_filter_alone_above_all_at_the_start(self):
        # A gyro bias the calibration does not know: the filter alone needs
        # its first seconds to learn it, the backward pass has learned it by then.
        for profile, seconds in (("mixed", 30), ("shake", 20)):
            with self.subTest(profile=profile):
                raw, cal, truth = self.simulate(profile, "--profile", profile, "--seconds", seconds, "--bias", "0.1")
                forward = parse_csv(self.run_ok("replay", raw, cal, *KALMAN).stdout)
                offline = parse_csv(self.run_ok("replay", raw, cal, *OFFLINE).stdout)
                self.assertEqual(list(offline[0]), list(forward[0]))
                self.assertEqual([r["time_s"] for r in offline], [r["time_s"] for r in forward])
                self.assertLess(rms_errors(offline, truth), 0.8 * rms_errors(forward, truth))
                self.assertLess(rms_errors(offline, truth, 3.0), 0.5 * rms_errors(forward, truth, 3.0))

    def test_iron_the_calibration_does_not_know_is_learned_from_the_recording(self):
        raw, cal, truth = self.simulate("iron", "--profile", "mixed", "--seconds", "60", "--mag-distortion", "1")
        forward = parse_csv(self.run_ok("replay", raw, cal, *KALMAN).stdout)
        offline = parse_csv(self.run_ok("replay", raw, cal, *OFFLINE).stdout)
        self.assertGreater(rms_errors(forward, truth), 10.0)
        self.assertLess(rms_errors(offline, truth), 1.0)

    def test_every_output_form_and_the_combined_uncertainty(self):
        raw, cal, _ = self.simulate("pan", "--profile", "pan", "--seconds", "5")
        for mode, columns in (("angles", 3), ("matrix", 9), ("quaternion", 4)):
            with self.subTest(mode=mode):
                forward = parse_csv(self.run_ok("replay", raw, cal, *KALMAN, "--output-mode", mode,
                                                "--with-uncertainty").stdout)
                offline = parse_csv(self.run_ok("replay", raw, cal, *OFFLINE, "--output-mode", mode,
                                                "--with-uncertainty").stdout)
                self.assertEqual(list(offline[0]), list(forward[0]))
                self.assertEqual(len(offline[0]) - 4, columns)
                # Two filters know more than one.
                mean = lambda rows: sum(float(r["uncertainty_deg"]) for r in rows) / len(rows)
                self.assertLess(mean(offline), mean(forward))

    def test_standard_input_gives_what_the_file_gives(self):
        raw, cal, _ = self.simulate("turns", "--profile", "turns", "--seconds", "5")
        from_file = self.run_ok("replay", raw, cal, *OFFLINE, "--with-uncertainty").stdout
        with open(raw, "rb") as f:
            done = run_with_input(["replay", "-", cal, *OFFLINE, "--with-uncertainty"], f.read(), self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode(), from_file)
        # A clean run says one thing on standard error: its summary.
        self.assertRegex(done.stderr.decode(), r"\Atavrix replay: 800 records read, [^\n]*\n\Z")

    def test_noise_on_the_line_leaves_every_field_finite_and_costs_nothing_after(self):
        raw, cal, truth = self.simulate("mixed", "--profile", "mixed", "--seconds", "60")
        with open(raw, "rb") as f:
            clean = f.read()
        second = 160 * 20
        for seed in (1, 2, 3, 4):
            with self.subTest(seed=seed):
                # Random format-0 records whose channels read as sound, so that
                # every value reaches both filters and the field's survey.
                noise = bytearray(b & 0x7F for b in random.Random(seed).randbytes(second))
                for start in range(0, second, 20):
                    noise[start] &= 0x40
                    noise[start + 2] = noise[start + 3] = 0
                damaged = self.write("damaged.raw", clean[:20 * second] + bytes(noise) + clean[21 * second:])
                rows = parse_csv(self.run_ok("replay", damaged, cal, *OFFLINE, "--with-uncertainty").stdout)
                self.assertEqual(len(rows), len(truth))
                for row in rows:
                    self.assertEqual(row["answer"], "1")
                    self.assertTrue(all(math.isfinite(float(row[k])) for k in (*ANGLES, "uncertainty_deg")), row)
                # Outside the noise, on the truth.
                outside = [(r, t) for r, t in zip(rows, truth) if not 19 <= float(t["time_s"]) < 41]
                self.assertLess(rms_errors(*zip(*outside)), 1.0)

    def test_misuse_and_bad_input(self):
        raw, cal, _ = self.simulate("still", "--profile", "still", "--seconds", "2")
        with open(raw, "rb") as f:
            stream = f.read()
        out = self.write("kept.csv", "what was here before\n")
        nowhere = self.path("nowhere")
        for name, args, data, code, message, env in (
            ("classic", ["replay", raw, cal, "--offline"], None, 2, "--offline needs --estimator kalman", None),
            ("realtime", ["replay", raw, cal, *OFFLINE, "--realtime", "--out", out], None, 2,
             "does not go with --realtime", None),
            ("truncated file", ["replay", self.write("cut.raw", stream[:-7]), cal, *OFFLINE, "--out", out], None, 1,
             "not a whole number of 20-byte raw records", None),
            ("truncated pipe", ["replay", "-", cal, *OFFLINE, "--out", out], stream[:-7], 1,
             "standard input ends with 13 bytes, not a whole 20-byte raw record", None),
            ("empty pipe", ["replay", "-", cal, *OFFLINE, "--out", out], b"", 1, "standard input holds no records",
             None),
            ("no scratch folder", ["replay", raw, cal, *OFFLINE, "--out", out], None, 1,
             f"cannot create a scratch file in '{nowhere}'", {"TMPDIR": nowhere}),
        ):
            with self.subTest(name=name):
                done = run_with_input(args, data if data is not None else b"", self.dir, env)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr.decode())
                with open(out) as f:
                    self.assertEqual(f.read(), "what was here before\n")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["kept.csv", "cut.raw", "still.raw", "still.cal",
                                                               "still.truth.csv"]))


if __name__ == "__main__":
    unittest.main()
