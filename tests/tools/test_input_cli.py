# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Bad input is refused with a message that says where, and odd but valid
input (standard input, a byte-order mark, quoted names) is read."""

import json
import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

from cli_support import TOOL, ToolTestCase, parse_csv, run_tool, still_stream
from tavrixalg import records

TRUTH_HEADER = "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n"
REPLAY_HEADER = "index,time_s,answer,azimuth_deg,elevation_deg,roll_deg\n"
QUATERNION_HEADER = "index,time_s,answer,q0,q1,q2,q3\n"


def truth_rows(count, first=0):
    return "".join(f"{i},{i / 160:.6f},1,2,3,{int(i < count // 2)}\n" for i in range(first, first + count))


def replay_rows(count, first=0):
    return "".join(f"{i},{i / 160:.5f},1,1,2,3\n" for i in range(first, first + count))


class InputTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.truth = self.write("truth.csv", TRUTH_HEADER + truth_rows(8))
        self.replay = self.write("replay.csv", REPLAY_HEADER + replay_rows(8))

    def test_numbers_that_are_not_finite_or_absurd_are_refused_where_they_are(self):
        # (which file, its text, the message); each runs through eval and plot.
        cases = [
            ("truth", TRUTH_HEADER + "0,inf,0,0,0,0\n", "line 2, column time_s: 'inf' is not a finite number"),
            ("truth", TRUTH_HEADER + "0,0,0,0,0,0\n1,1e12,0,0,0,0\n", "line 3, column time_s: 1e12 is outside"),
            ("truth", TRUTH_HEADER + "0,1e17,0,0,0,0\n", "column time_s: 1e17 is outside"),
            ("truth", TRUTH_HEADER + "0,0,nan,0,0,0\n", "column azimuth_deg: 'nan' is not a finite number"),
            ("truth", TRUTH_HEADER + "0,0,0,-1e300,0,0\n", "column elevation_deg: -1e300 is outside"),
            ("truth", TRUTH_HEADER + "0,0,0,0,1e999,0\n", "column roll_deg: '1e999' is not a number"),
            ("truth", TRUTH_HEADER + "0,0,0,0,0,2\n", "column moving: 2 is outside 0 to 1"),
            ("truth", TRUTH_HEADER + "-1,0,0,0,0,0\n", "column index: -1 is outside"),
            ("truth", TRUTH_HEADER + "1,0,0,0,0,0\n1,0,0,0,0,0\n", "line 3, column index: index 1 after 1"),
            ("replay", REPLAY_HEADER + "0,0,1,NaN,0,0\n", "column azimuth_deg: 'NaN' is not a finite number"),
            ("replay", REPLAY_HEADER + "0,-inf,0,,,\n", "column time_s: '-inf' is not a finite number"),
            ("replay", REPLAY_HEADER + "0,0,2,0,0,0\n", "column answer: 2 is outside 0 to 1"),
            ("replay", QUATERNION_HEADER + "0,0,1,1e5,0,0,0\n", "column q0: 1e5 is outside"),
            ("replay", REPLAY_HEADER + "5,0,1,0,0,0\n3,0,1,0,0,0\n", "index 3 after 5; rows must come in rising"),
            ("replay", REPLAY_HEADER + '0,0,1,"1,2",0\n', "line 2: 5 fields where the header has 6"),
            ("replay", REPLAY_HEADER + '0,0,1,"1,0,0\n', "line 2: a quoted field is not closed"),
        ]
        for which, text, message in cases:
            bad = self.write("bad.csv", text)
            files = [self.replay, bad] if which == "truth" else [bad, self.truth]
            for command in ("eval", "plot"):
                with self.subTest(command=command, text=text):
                    done = self.assert_fails([command, *files, "--out", self.path("p.svg")] if command == "plot"
                                             else [command, *files], 1, message)
                    self.assertIn("'" + bad + "'", done.stderr)
                    self.assertFalse(os.path.exists(self.path("p.svg")))

    def test_files_that_are_not_csv_text_are_refused_at_once(self):
        # A file of zeros (sparse: a disk image, a raw stream), a zero byte
        # after good rows, a line with no end in sight; each in either place.
        zeros = self.path("zeros.csv")
        with open(zeros, "wb") as f:
            f.truncate(64 * 1024 * 1024)
        for which, good in (("replay", REPLAY_HEADER + replay_rows(3)), ("truth", TRUTH_HEADER + truth_rows(3))):
            cases = [
                (zeros, "byte 0 is a zero byte: not a CSV text file"),
                (self.write(which + "-nul.csv", (good + "3,\0\n").encode()),
                 f"byte {len(good) + 2} is a zero byte: not a CSV text file"),
                (self.write(which + "-long.csv", good + "1" * 70000 + "\n"),
                 "line 5 runs over 65536 bytes without a line end: not a CSV text file"),
            ]
            for bad, message in cases:
                files = [bad, self.truth] if which == "replay" else [self.replay, bad]
                for command in ("eval", "plot"):
                    with self.subTest(command=command, files=files):
                        args = [command, *files] + (["--out", self.path("p.svg")] if command == "plot" else [])
                        done = self.assert_fails(args, 1, message)
                        self.assertIn("'" + bad + "' ", done.stderr)
                        self.assertFalse(os.path.exists(self.path("p.svg")))

    def test_option_values_and_names_that_cannot_be_meant(self):
        raw = self.write("a.raw", still_stream(60))
        cal = self.write("a.cal", records.calibration_record())
        cases = [
            (["replay", raw, cal, "--out", "--no-zero-at-start"], "needs a value (FILE), not the option"),
            (["plot", self.replay, self.truth, "--title", "--out"], "needs a value (TEXT), not the option"),
            (["simulate", "--out", "-h"], "needs a value (PREFIX), not the option '-h'"),
            (["replay", raw, cal, "--out", ""], "option '--out' has an empty value"),
            (["replay", raw, cal, "--out="], "option '--out' has an empty value"),
            (["simulate", "--out", ""], "option '--out' has an empty value"),
            # Only the options said to be repeatable may come twice; no value silently wins.
            (["simulate", "--seconds", "1", "--seconds", "2", "--out", "x"], "option '--seconds' is given more than once"),
            (["replay", raw, cal, "--no-zero-at-start", "--no-zero-at-start"], "'--no-zero-at-start' is given more than"),
            (["replay", raw, cal, "--no-zero-at-start=1"], "option '--no-zero-at-start' takes no value"),
            (["simulate", "--out", self.path("dir/")], "--out takes a PREFIX that ends in a name"),
            (["simulate", "--out", "."], "--out takes a PREFIX that ends in a name"),
            (["simulate", "--out", "-"], "--out takes a PREFIX that ends in a name"),
            (["simulate", "--seconds", "0.001", "--out", "x"], "is shorter than one record"),
            (["eval", "", self.truth], "an empty file name ('') names no file"),
            (["replay", raw, "", "--out", "x.csv"], "an empty file name ('') names no file"),
            (["plot", self.replay, self.truth, "--from", "2", "--to", "1"], "--from must come before --to"),
            (["plot", self.replay, self.truth, "--from", "inf"],
             "--from must be a number from -1000000000 to 1000000000, not 'inf'"),
            (["plot", self.replay, "--to", "1e10"], "--to must be a number from -1000000000 to 1000000000, not '1e10'"),
            # One decimal grammar for every number: no hexadecimal, spaces, inf or nan anywhere.
            (["simulate", "--seconds", "0x10", "--out", "x"], "--seconds must be a number above 0"),
            (["simulate", "--seed", "0x10", "--out", "x"], "--seed must be a whole number"),
            (["simulate", "--noise", " 0.1", "--out", "x"], "--noise must be"),
            (["simulate", "--dip", "nan", "--out", "x"], "--dip must be"),
            (["emulate", "--simulate", "still", "--seconds", "1e", "--out-cal", "x.cal"], "--seconds"),
            (["simulate", "--format", "1.0", "--out", "x"], "--format must be a whole number from 0 to 1, not '1.0'"),
            (["emulate", "--simulate", "still", "--format", "2", "--out-cal", "x.cal"],
             "--format must be a whole number from 0 to 1, not '2'"),
            (["live", cal, "--input", raw, "--unit", "0x1", "--out", "x.csv"],
             "--unit must be a whole number from 0 to 3, not '0x1'"),
            (["start", "--no-browser", "--http", "127.0.0.1:65536"],
             "--http takes [ADDR:]PORT with a port of 0 to 65535, not '127.0.0.1:65536'"),
            (["calibrate", "--input", raw, "--http", "65536", "--out", "n.cal", cal],
             "--http takes [ADDR:]PORT with a port of 0 to 65535, not '65536'"),
            (["eval", self.replay, self.truth, "--threshold", "0x2"], "--threshold must be a number above 0"),
            (["replay", raw, cal, "--smoothing", "+0x5"], "--smoothing takes a level from 0 to 10"),
            # Frame angles within a full turn either way.
            (["replay", raw, cal, "--reference", "1e300,0,0"], "--reference takes three angles in degrees from -360"),
            (["replay", raw, cal, "--alignment", "0,361,0"], "--alignment takes three angles in degrees from -360"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_fails(args, 2, message)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.cal", "a.raw", "replay.csv", "truth.csv"])
        # Values that only start with '-' are values.
        self.run_ok("replay", raw, cal, "--reference", "-30,0,0", "--alignment", "360,-360,+1.5e2", "--out=--odd.csv")
        self.run_ok("simulate", "--seconds", "1", "--bias", "-0.01", "--out", "-run")
        self.assertTrue(os.path.isfile(self.path("--odd.csv")) and os.path.isfile(self.path("-run.raw")))

    def test_empty_input_is_reported(self):
        empty_raw = self.write("empty.raw", b"")
        cal = self.write("a.cal", records.calibration_record())
        header_only_truth = self.write("t0.csv", TRUTH_HEADER)
        header_only_replay = self.write("r0.csv", REPLAY_HEADER)
        cases = [
            (["replay", empty_raw, cal], "'" + empty_raw + "' holds no records"),
            (["eval", header_only_replay, self.truth], "has a header but no rows"),
            (["eval", self.replay, header_only_truth], "has a header but no rows"),
            (["plot", self.replay, header_only_truth], "has no rows to plot"),
            (["plot", self.replay, self.truth, "--from", "100"], "has no rows between --from and --to"),
            (["eval", self.write("blank.csv", "\n\n"), self.truth], "is empty; expected a CSV header"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_fails(args, 1, message)

    def test_dash_is_standard_input_and_output(self):
        raw = self.write("a.raw", still_stream(60))
        cal = self.write("a.cal", records.calibration_record())
        from_files = self.run_ok("replay", raw, cal).stdout
        for args, data in ((["replay", "-", cal], raw), (["replay", raw, "-"], cal)):
            with self.subTest(args=args):
                with open(data, "rb") as f:
                    done = subprocess.run([TOOL, *args], stdin=f, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, from_files)
        for args in (["eval", "-", self.truth, "--json"], ["eval", self.replay, "-", "--json"]):
            with self.subTest(args=args):
                data = self.replay if args[1] == "-" else self.truth
                with open(data) as f:
                    done = subprocess.run([TOOL, *args], stdin=f, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(json.loads(done.stdout)["compared"], 8)
        with open(self.replay) as f:
            done = subprocess.run([TOOL, "plot", "-", self.truth, "--out", "-"], stdin=f, capture_output=True,
                                  text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        ET.fromstring(done.stdout)

    def test_closed_standard_streams_are_errors_not_empty_files(self):
        # Started with standard input or output closed ('<&-', '>&-'): no file
        # the tool opens may stand in for them, and nothing reads as success.
        raw = self.write("a.raw", still_stream(60))
        cal = self.write("a.cal", records.calibration_record())
        cases = [
            ("<&-", ["live", cal, "--input", "-", "--out", self.path("live.csv")],
             "--input - reads standard input, which is closed"),
            ("<&-", ["replay", "-", cal], "cannot read standard input: it is closed"),
            ("<&-", ["eval", self.replay, "-"], "cannot read standard input: it is closed"),
            ("<&-", ["plot", self.replay, "-", "--out", self.path("p.svg")],
             "cannot read standard input: it is closed"),
            ("<&-", ["emulate", "-"], "cannot read standard input: it is closed"),
            (">&-", ["replay", raw, cal], "cannot write standard output: it is closed"),
            (">&-", ["eval", self.replay, self.truth], "cannot write standard output: it is closed"),
        ]
        for redirection, args, message in cases:
            with self.subTest(redirection=redirection, args=args[:2]):
                done = subprocess.run(["bash", "-c", f'exec "$0" "$@" {redirection}', TOOL, *args],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.cal", "a.raw", "replay.csv", "truth.csv"])

    def test_byte_order_mark_and_quoted_names(self):
        truth = '\ufeff"index","time_s","azimuth_deg","elevation_deg","roll_deg","moving"\r\n' + truth_rows(8)
        replay = '"index",time_s,"answer","azimuth_deg","elevation_deg","roll_deg"\n' + replay_rows(8)
        report = json.loads(self.run_ok("eval", self.write("r.csv", replay),
                                        self.write("t.csv", truth.encode("utf-8")), "--json").stdout)
        self.assertEqual(report["compared"], 8)
        self.assertAlmostEqual(report["azimuth"]["max_deg"], 0, places=6)

    def test_title_with_control_characters_and_bad_bytes(self):
        title = b"tab\there \x01bell\x07 bad\xff\xfe end \xe2\x82 cut <&>"
        out = self.path("p.svg")
        done = subprocess.run([os.fsencode(TOOL), b"plot", os.fsencode(self.replay), os.fsencode(self.truth),
                               b"--out", os.fsencode(out), b"--title", title], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(out, "rb") as f:
            svg = f.read()
        svg.decode("utf-8")  # strict: no byte that is not UTF-8
        texts = [t.text for t in ET.fromstring(svg).iter("{http://www.w3.org/2000/svg}text")]
        self.assertIn("tab here \ufffdbell\ufffd bad\ufffd\ufffd end \ufffd\ufffd cut <&>", texts)

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) not installed")
    def test_png_name_that_starts_with_a_dash(self):
        scratch = self.path("tmp")
        os.mkdir(scratch)
        done = subprocess.run([TOOL, "plot", self.replay, self.truth, "--out", "-.png"], cwd=self.dir,
                              capture_output=True, text=True, env={**os.environ, "TMPDIR": scratch}, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("-.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(os.listdir(scratch), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["-.png", "replay.csv", "tmp", "truth.csv"])

    def test_help_and_version(self):
        self.assertRegex(self.run_ok("--version").stdout, r"^tavrix \d+\.\d+\.\d+ \(library 1\.02\)\n$")
        self.assertIn("plot       plot results, over truth or alone, or a recording's raw channels",
                      self.run_ok("--help").stdout)
        cases = [
            ("replay", "'-' for standard input"),
            ("eval", "'-' for standard input"),
            ("plot", "'-' reads a file"),
            ("simulate", "at most a week (604800)"),
            ("simulate", "A FILE of '-' is standard output"),
            ("demo", "usage: tavrix demo"),
        ]
        for command, text in cases:
            with self.subTest(command=command, text=text):
                own = self.run_ok(command, "--help").stdout
                self.assertEqual(self.run_ok("help", command).stdout, own)
                self.assertIn(text, own)
        self.assert_fails(["help", "fly"], 2, "unknown command 'fly'")
