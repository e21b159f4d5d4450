# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

from cli_support import TOOL, ToolTestCase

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
            (["plot", self.replay], 2, "expected a replay CSV and a truth CSV"),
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
