# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

from cli_support import TILTED_CODES, TOOL, ToolTestCase
from tavrixalg import records

SVG = "{http://www.w3.org/2000/svg}"

# Azimuth crosses the half-turn between records 2 and 3; the output has no
# result for record 0 and is missing record 4 altogether.
TRUTH = """index,time_s,azimuth_deg,elevation_deg,roll_deg,moving
0,0.0,170,0,0,0
1,0.5,175,1,0,1
2,1.0,179,2,0,1
3,1.5,-179,3,0,0
4,2.0,-175,4,0,0
5,2.5,-170,5,0,0
"""
REPLAY = """index,time_s,answer,azimuth_deg,elevation_deg,roll_deg
0,0.0,0,,,
1,0.5,1,174,1,0
2,1.0,1,178,2,0
3,1.5,1,-178,3,0
5,2.5,1,-171,5,0
"""


class PlotTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.replay = self.write("replay.csv", REPLAY)
        self.truth = self.write("truth.csv", TRUTH)

    def test_svg_shows_output_over_truth(self):
        self.run_ok("plot", self.replay, self.truth, "--out", self.path("p.svg"), "--title", "A <b>&</b> \"B\"")
        root = ET.parse(self.path("p.svg")).getroot()
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn('A <b>&</b> "B"', texts)
        for label in ("azimuth (deg)", "elevation (deg)", "roll (deg)", "truth", "output", "moving", "time (s)"):
            self.assertIn(label, texts)
        lines = [p for p in root.iter(SVG + "polyline")]
        colors = {p.get("stroke") for p in lines}
        self.assertEqual(len(colors), 2)
        # Truth: azimuth broken at the wrap (2 lines), elevation and roll whole.
        # Output: azimuth broken at the wrap and the missing record 4 (3 lines),
        # elevation and roll broken at record 4 (2 lines each).
        truth_color, output_color = lines[0].get("stroke"), lines[2].get("stroke")
        self.assertEqual(sum(p.get("stroke") == truth_color for p in lines), 4)
        self.assertEqual(sum(p.get("stroke") == output_color for p in lines), 7)
        # Output is drawn after (over) the truth in every panel.
        self.assertEqual([p.get("stroke") for p in lines[:5]], [truth_color] * 2 + [output_color] * 3)

    def test_long_recording_is_thinned_and_keeps_its_peaks(self):
        # 100,000 records of a still truth with one spike of 90 degrees in roll.
        count, spike = 100000, 61234
        rows = [f"{i},{i / 160:.6f},0,0,{90 if i == spike else 0},0\n" for i in range(count)]
        truth = self.write("long.csv", "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n" + "".join(rows))
        replay = self.write("long-replay.csv", "index,time_s,answer,azimuth_deg,elevation_deg,roll_deg\n" +
                            "".join(f"{i},{i / 160:.5f},1,0,0,0\n" for i in range(count)))
        self.run_ok("plot", replay, truth, "--out", self.path("long.svg"))
        root = ET.parse(self.path("long.svg")).getroot()
        points = [p.get("points").split() for p in root.iter(SVG + "polyline")]
        self.assertLess(sum(len(p) for p in points), 6 * 3000)
        roll_truth = points[4]
        heights = [float(p.split(",")[1]) for p in roll_truth]
        self.assertLess(min(heights) + 100, max(heights))  # the spike is drawn

    def test_from_and_to_choose_the_stretch(self):
        self.run_ok("plot", self.replay, self.truth, "--from", "0.5", "--to", "1.5", "--out", self.path("w.svg"))
        root = ET.parse(self.path("w.svg")).getroot()
        labels = [float(t.text) for t in root.iter(SVG + "text") if t.get("text-anchor") == "middle"
                  and t.text and t.text.replace(".", "").isdigit()]
        self.assertEqual((min(labels), max(labels)), (0.5, 1.5))
        first_points = [float(p.split(",")[0]) for line in root.iter(SVG + "polyline")
                        for p in line.get("points").split()]
        self.assertGreaterEqual(min(first_points), 70)

    def test_default_name_in_the_current_folder(self):
        self.run_ok("plot", self.replay, self.truth)
        self.assertTrue(os.path.isfile(self.path("plot.svg")))

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) not installed")
    def test_png(self):
        self.run_ok("plot", self.replay, self.truth, "--out", self.path("p.png"))
        with open(self.path("p.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["p.png", "replay.csv", "truth.csv"])

    def test_png_without_the_converter_says_what_to_install(self):
        empty = self.path("empty-bin")
        os.mkdir(empty)
        done = subprocess.run([TOOL, "plot", self.replay, self.truth, "--out", self.path("p.png")],
                              capture_output=True, text=True, env={"PATH": empty}, cwd=self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertIn("needs rsvg-convert (Debian package librsvg2-bin)", done.stderr)

    def test_errors(self):
        empty_truth = self.write("t0.csv", "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n")
        cases = [
            (["plot", self.replay, self.path("none.csv")], 1, "cannot open"),
            (["plot", self.replay, empty_truth], 1, "has no rows to plot"),
            (["plot", self.truth, self.truth], 1, "is not a replay CSV"),
            (["plot", self.replay, self.truth, "--out", self.path("no/dir/p.svg")], 1, "cannot create"),
            (["plot"], 2, "expected a replay CSV, and optionally its truth CSV"),
            (["plot", self.replay, self.truth, self.truth], 2, "expected a replay CSV, and optionally its truth CSV"),
            (["plot", self.replay, "--from", "3"], 1, "has no rows between --from and --to"),
            # A name that promises another format would get SVG bytes.
            (["plot", self.replay, self.truth, "--out", self.path("p.pdf")], 2, "(.png), not .pdf: '"),
            (["plot", self.replay, self.truth, "--out", self.path("p.JPG")], 2, "(.png), not .jpg: '"),
        ]
        for args, code, message in cases:
            with self.subTest(message=message):
                self.assert_fails(args, code, message)
                self.assertFalse([name for name in os.listdir(self.dir) if name.startswith("p.")])
        # Any case of the two, and a name without an extension, are pictures.
        for name in ("p.SVG", "plot", ".hidden"):
            with self.subTest(name=name):
                self.run_ok("plot", self.replay, self.truth, "--out", self.path(name))
                with open(self.path(name)) as f:
                    self.assertTrue(f.read().startswith("<"))


def texts_and_lines(path):
    root = ET.parse(path).getroot()
    return [t.text for t in root.iter(SVG + "text")], list(root.iter(SVG + "polyline"))


class PlotAloneTest(ToolTestCase):
    """A user's own replay CSV has no truth to go with it."""

    def test_replay_csv_alone(self):
        replay = self.write("replay.csv", REPLAY)
        self.run_ok("plot", replay, "--out", self.path("alone.svg"))
        texts, lines = texts_and_lines(self.path("alone.svg"))
        self.assertIn("Output", texts)
        self.assertIn("output", texts)
        self.assertNotIn("truth", texts)
        self.assertNotIn("moving", texts)
        # Only the output's colour; azimuth broken at the wrap, and no record 4
        # missing here: the replay's own rows decide.
        self.assertEqual(len({p.get("stroke") for p in lines}), 1)
        self.assertEqual(len(lines), 4)
        xs = [float(p.split(",")[0]) for line in lines for p in line.get("points").split()]
        self.assertLess(min(xs), max(xs))

    def test_matrix_form_alone(self):
        replay = self.write("m.csv", "index,time_s,answer,m00,m01,m02,m10,m11,m12,m20,m21,m22\n"
                            "0,0.0,1,1,0,0,0,1,0,0,0,1\n1,0.5,1,1,0,0,0,1,0,0,0,1\n")
        self.run_ok("plot", replay, "--out", self.path("m.svg"))
        self.assertEqual(len(texts_and_lines(self.path("m.svg"))[1]), 3)


class PlotRawTest(ToolTestCase):
    """The eight raw channels of a misbehaving unit, its counter and its faults."""

    def recording(self, name, counters, faults=None, skip=0):
        faults = faults or {}
        data = b"".join(records.format0_record(c % 256, TILTED_CODES, faults.get(i, 0))
                        for i, c in enumerate(counters))
        return self.write(name, data[skip:])

    def test_channels_counter_and_faults(self):
        # 400 records: two lost after record 100, record 200 sent twice, and
        # a fault on the magnetometer's z (channel 2) at 300..309.
        counters = list(range(101)) + list(range(103, 203)) + [202] + list(range(203, 302))
        path = self.recording("unit.raw", counters, {i: 1 << 2 for i in range(300, 310)})
        self.run_ok("plot", "--raw", path, "--out", self.path("raw.svg"))
        texts, lines = texts_and_lines(self.path("raw.svg"))
        for label in ("Raw channels", "magnetometer (V)", "accelerometer (V)", "gyro x, gyro y (V)",
                      "counter step (1: none lost)", "faulty channels", "channel fault"):
            self.assertIn(label, texts)
        # 3 + 3 + 2 channels, the counter's steps and the faulty channels.
        self.assertEqual(len(lines), 10)
        root = ET.parse(self.path("raw.svg")).getroot()
        self.assertEqual(len([r for r in root.iter(SVG + "rect") if r.get("fill") == "#fff3d6"]), 1 + 5)

        def heights(line):
            return sorted({round(float(p.split(",")[1]), 1) for p in line.get("points").split()})

        self.assertEqual(len(heights(lines[8])), 3)  # steps of 1, 3 (two lost) and 0 (sent twice)
        self.assertEqual(len(heights(lines[9])), 2)  # 0 and 1 faulty channel

    def test_mid_record_start_is_framed_and_said(self):
        path = self.recording("cat.raw", range(300), skip=7)
        done = self.run_ok("plot", "--raw", path, "--out", self.path("cat.svg"), "--from", "0.5")
        self.assertIn("does not start on a record boundary", done.stderr)
        xs = [float(p.split(",")[0]) for line in texts_and_lines(self.path("cat.svg"))[1]
              for p in line.get("points").split()]
        self.assertGreaterEqual(min(xs), 70)

    def test_errors(self):
        empty = self.write("empty.raw", b"")
        text = self.write("t.raw", "not records at all\n" * 3)
        good = self.recording("g.raw", range(50))
        cases = [
            (["plot", "--raw"], 2, "expected one recording of raw records with --raw"),
            (["plot", "--raw", good, good], 2, "expected one recording of raw records with --raw"),
            (["plot", "--raw", self.path("none.raw")], 1, "cannot open"),
            (["plot", "--raw", empty], 1, "holds no whole raw record"),
            (["plot", "--raw", text], 1, "t.raw"),
            (["plot", "--raw", good, "--from", "5"], 1, "has no records to plot"),
            (["plot", "--raw", good, "--out", good], 2, "g.raw"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args[1:]):
                self.assert_fails(args, code, message)
        self.assertFalse(os.path.exists(self.path("plot.svg")))
