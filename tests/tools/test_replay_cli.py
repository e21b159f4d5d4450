# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import math
import os

import tavrixalg
from cli_support import TILTED_CODES, ToolTestCase, parse_csv, run_tool, still_stream
from tavrixalg import records

ANGLES = ["azimuth_deg", "elevation_deg", "roll_deg"]
MATRIX = ["m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"]
QUATERNION = ["q0", "q1", "q2", "q3"]


class ReplayTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.cal = self.write("unit.cal", records.calibration_record())

    def replay(self, stream, *options):
        raw = self.write("stream.raw", stream)
        done = self.run_ok("replay", raw, self.cal, *options)
        return done.stdout.splitlines()[0].split(","), parse_csv(done.stdout), done

    def test_rows_answers_and_time(self):
        header, rows, done = self.replay(still_stream(300))
        self.assertEqual(header, ["index", "time_s", "answer"] + ANGLES)
        self.assertEqual(len(rows), 300)
        # The summary, and no progress line when stderr is not a terminal.
        self.assertEqual(done.stderr, "tavrix replay: 300 records read, 0 dropped as bad, 0 dropped for the counter, "
                                      "251 results written (49 records before the first)\n")
        for i, row in enumerate(rows):
            self.assertEqual(int(row["index"]), i)
            # The counter wraps at 256; time keeps counting.
            self.assertAlmostEqual(float(row["time_s"]), i / 160, places=9)
            started = i >= 49
            self.assertEqual(row["answer"], "1" if started else "0")
            for name in ANGLES:
                if started:
                    # Zero at start (the default): a still unit reads as zero.
                    self.assertAlmostEqual(float(row[name]), 0.0, delta=1e-3)
                else:
                    self.assertEqual(row[name], "")

    def test_time_follows_the_counter_of_each_format(self):
        cases = [(0, 3, 256), (1, 2, 128), (1, 5, 128)]
        for record_format, step, modulus in cases:
            with self.subTest(record_format=record_format, step=step):
                _, rows, _ = self.replay(still_stream(140, step, record_format))
                times = [float(r["time_s"]) for r in rows]
                self.assertEqual(times, [step * i / 160 for i in range(140)])

    def test_output_matches_the_library_for_every_form(self):
        # Each replay option set, and the same configuration through the binding.
        cases = [
            (["--no-zero-at-start"], {"zero_at_start": False}, ANGLES),
            (["--no-zero-at-start", "--fixed"], {"zero_at_start": False, "float_output": False}, ANGLES),
            (["--output-mode", "matrix"], {"output_mode": "matrix"}, MATRIX),
            (
                ["--no-zero-at-start", "--fixed", "--output-mode", "matrix"],
                {"zero_at_start": False, "float_output": False, "output_mode": "matrix"},
                MATRIX,
            ),
            (
                ["--no-zero-at-start", "--output-mode", "quaternion", "--reference", "30,-10,5"],
                {"zero_at_start": False, "output_mode": "quaternion", "reference_angles": (30, -10, 5)},
                QUATERNION,
            ),
            (
                ["--no-zero-at-start", "--gyro", "x", "--hold", "--smoothing", "3", "--alignment", "0,0,20"],
                {
                    "zero_at_start": False,
                    "gyro_y": False,
                    "no_hold": False,
                    "smoothing_level": 3,
                    "alignment_angles": (0, 0, 20),
                },
                ANGLES,
            ),
        ]
        stream = still_stream(60)
        unit = tavrixalg.Library().units[0]
        for options, settings, columns in cases:
            with self.subTest(options=options):
                header, rows, _ = self.replay(stream, *options)
                self.assertEqual(header[3:], columns)
                for name in ("reference_angles", "alignment_angles"):
                    if name in settings:
                        settings[name] = tuple(math.radians(a) for a in settings[name])
                unit.calibrate(records.calibration_record())
                unit.configure(**settings)
                for i, row in enumerate(rows):
                    result = unit.compute(stream[20 * i : 20 * i + 20])
                    if result is None:
                        self.assertEqual(row["answer"], "0")
                        continue
                    if columns == ANGLES:
                        expected = [math.degrees(v) for v in result]
                    elif columns == MATRIX:
                        expected = list(result.elements)
                    else:
                        expected = list(result)
                    got = [float(row[c]) for c in columns]
                    for g, e in zip(got, expected):
                        self.assertAlmostEqual(g, e, delta=2e-6)

    def test_reference_azimuth_is_taken_in_degrees(self):
        _, plain, _ = self.replay(still_stream(60), "--no-zero-at-start")
        _, turned, _ = self.replay(still_stream(60), "--no-zero-at-start", "--reference", "30,0,0")
        self.assertAlmostEqual(float(turned[-1]["azimuth_deg"]), float(plain[-1]["azimuth_deg"]) - 30, delta=0.01)
        self.assertAlmostEqual(float(turned[-1]["roll_deg"]), float(plain[-1]["roll_deg"]), delta=0.01)

    def test_output_file_and_marker_warning(self):
        raw = self.write("stream.raw", still_stream(60))
        bad_cal = self.write("bad.cal", records.calibration_record(marker=0xBEEF))
        done = self.run_ok("replay", raw, bad_cal, "--out", self.path("out.csv"))
        self.assertEqual(done.stdout, "")
        self.assertIn("warning: calibration marker", done.stderr)
        self.assertIn("0xBEEF", done.stderr)
        with open(self.path("out.csv")) as f:
            rows = parse_csv(f.read())
        self.assertEqual(len(rows), 60)
        self.assertEqual(rows[-1]["answer"], "1")  # the library loads the record anyway

    def test_summary_counts_what_became_of_every_record(self):
        started = still_stream(60)
        repeat = records.format0_record(59, TILTED_CODES)  # the counter does not move
        faulty = records.format0_record(60, TILTED_CODES, faults=0x04)
        late_fault_only_on_channel_7 = records.format0_record(61, TILTED_CODES, faults=0x80)
        unknown_format = b"\x3f" + bytes(19)
        cases = [
            # stream, (read, bad, counter, results, before the first); a running
            # unit answers a dropped record with its last result again.
            (started, (60, 0, 0, 11, 49)),
            (started + repeat * 3, (63, 0, 3, 14, 49)),
            (started + faulty + late_fault_only_on_channel_7, (62, 1, 0, 13, 49)),
            (started + unknown_format * 2, (62, 0, 2, 13, 49)),
            # Faulty records during start-up are dropped as bad too.
            (faulty * 10 + started, (70, 10, 0, 11, 59)),
        ]
        for stream, (read, bad, counter, results, before) in cases:
            with self.subTest(counts=(read, bad, counter, results, before)):
                _, rows, done = self.replay(stream)
                self.assertEqual(sum(r["answer"] == "1" for r in rows), results)
                self.assertEqual(done.stderr, f"tavrix replay: {read} records read, {bad} dropped as bad, {counter} "
                                              f"dropped for the counter, {results} results written ({before} records "
                                              "before the first)\n")

    def test_calibration_that_is_not_finite_is_reported(self):
        cases = [
            (records.calibration_record(mag_offset=(math.nan, 0.0, 0.0)), "magnetometer offset element 0"),
            (records.calibration_record(accel_matrix=(1, 0, 0, 0, math.inf, 0, 0, 0, 1)),
             "accelerometer matrix element 4"),
            (records.calibration_record(gyro_matrix=(1, 0, 0, 0, 1, 0, 0, 0, -math.inf)),
             "gyro matrix diagonal element 2"),
            (records.calibration_record(mag_matrix=(math.nan,) * 9), "magnetometer matrix element 0"),
        ]
        for cal, first in cases:
            with self.subTest(first=first):
                self.cal = self.write("nan.cal", cal)
                _, rows, done = self.replay(still_stream(60))
                self.assertRegex(done.stderr, rf"calibration values (is|are) not finite \(first: {first}\)")
                not_finite = sum(r["answer"] == "1" and not all(math.isfinite(float(r[a])) for a in ANGLES)
                                 for r in rows)
                if not_finite:
                    self.assertIn(f"; {not_finite} results are not finite\n", done.stderr)
                    self.assertIn(f"warning: {not_finite} of 11 results are not finite", done.stderr)
                else:
                    self.assertNotIn("results are not finite", done.stderr)

    def test_a_recording_that_starts_mid_record_is_framed_and_says_so(self):
        # Captured with `cat` from the line: 7 bytes into a record, and cut short at the end.
        prefix = self.path("turns")
        self.run_ok("simulate", "--profile", "turns", "--seconds", "3", "--out", prefix)
        with open(prefix + ".raw", "rb") as f:
            data = f.read()
        whole = self.write("whole.raw", data[20:-20])
        cut = self.write("cut.raw", data[7:-9])
        for command in (["replay"], ["calibrate", "--out", self.path("new.cal")]):
            with self.subTest(command=command[0]):
                expected = run_tool(command[0], whole, prefix + ".cal", *command[1:], cwd=self.dir)
                framed = run_tool(command[0], cut, prefix + ".cal", *command[1:], cwd=self.dir)
                self.assertEqual(framed.returncode, expected.returncode, framed.stderr)
                self.assertEqual(framed.stdout, expected.stdout)
                self.assertIn("'" + cut + "' does not start on a record boundary; read through the framer as live "
                              "input is: 24 bytes skipped, 0 records missing by the counter, 0 resyncs",
                              framed.stderr)
                self.assertNotIn("record boundary", expected.stderr)
        # Paced, a cut whose size is a whole number of records is framed too;
        # the offline smoother reads a recording as written and refuses it.
        even = self.write("even.raw", data[7:-13])
        paced = run_tool("replay", even, prefix + ".cal", "--realtime", "--out", self.path("paced.csv"),
                         cwd=self.dir)
        self.assertEqual(paced.returncode, 0, paced.stderr)
        self.assertIn("20 bytes skipped", paced.stderr)
        with open(self.path("paced.csv")) as f:
            self.assertEqual(f.read(), run_tool("replay", whole, prefix + ".cal", cwd=self.dir).stdout)
        self.assert_fails(["replay", even, prefix + ".cal", "--estimator", "kalman", "--offline"], 1,
                          "does not start on a record boundary; --offline reads a recording as written")

    def test_errors(self):
        raw = self.write("stream.raw", still_stream(3))
        ragged = self.write("ragged.raw", still_stream(3) + b"\x00" * 7)
        short_cal = self.write("short.cal", records.calibration_record()[:200])
        long_cal = self.write("long.cal", records.calibration_record() + b"\n")
        huge_cal = self.path("huge.cal")
        with open(huge_cal, "wb") as f:
            f.truncate(64 << 20)  # sparse; bench/tool_memory.sh tries gigabytes
        faulty = self.write("faulty.raw", records.format0_record(0, TILTED_CODES, faults=0x04) * 60)
        out = self.path("out.csv")
        cases = [
            (["replay", ragged, self.cal], 1, "67 bytes, not a whole number of 20-byte raw records"),
            (["replay", raw, short_cal], 1, "200 bytes; a calibration record has exactly 336"),
            (["replay", raw, long_cal], 1, "'" + long_cal + "' has 337 bytes; a calibration record has exactly 336"),
            (["replay", raw, huge_cal], 1, "has 67108864 bytes; a calibration record has exactly 336"),
            (["replay", raw, self.cal, "--out", out], 1,
             "no record gave a result: 3 records read, 0 dropped as bad, 0 dropped for the counter, 0 results"),
            (["replay", faulty, self.cal, "--out", out], 1, "no record gave a result: 60 records read, 60 dropped "
                                                            "as bad, 0 dropped for the counter, 0 results written"),
            (["replay", raw, self.path("none.cal")], 1, "cannot open"),
            (["replay", self.path("none.raw"), self.cal], 1, "cannot open"),
            (["replay", raw, self.cal, "--out", self.path("no/such/dir.csv")], 1, "cannot create"),
            (["replay", raw], 2, "expected a stream file and a calibration file"),
            (["replay", raw, self.cal, "--smoothing", "11"], 2, "--smoothing takes a level from 0 to 10"),
            (["replay", raw, self.cal, "--output-mode", "euler"], 2, "--output-mode takes angles, matrix"),
            (["replay", raw, self.cal, "--gyro", "z"], 2, "--gyro takes xy, x, y or none"),
            (["replay", raw, self.cal, "--reference", "1,2"], 2, "--reference takes three angles"),
            (["replay", raw, self.cal, "--float", "--fixed"], 2, "exclude each other"),
            (["replay", raw, self.cal, "--speed", "2"], 2, "unknown option '--speed'"),
            (["replay", raw, self.cal, "--out"], 2, "needs a value"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args[2:] or args):
                self.assert_fails(args, code, message)
                self.assertFalse(os.path.exists(out))

    def test_help(self):
        done = self.run_ok("replay", "--help")
        self.assertIn("usage: tavrix replay STREAM CALIBRATION", done.stdout)
        for option in ("--gyro", "--no-zero-at-start", "--fixed", "--hold", "--output-mode", "--smoothing",
                       "--reference", "--alignment", "--out"):
            self.assertIn(option, done.stdout)
