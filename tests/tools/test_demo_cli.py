# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import math
import os
import re
import xml.etree.ElementTree as ET

from cli_support import ToolTestCase, parse_csv


class DemoTest(ToolTestCase):
    def test_demo_writes_every_file_and_reports_finite_errors(self):
        out = self.path("demo out")
        done = self.run_ok("demo", "--out", out)
        for name in ("mixed.raw", "mixed.cal", "mixed.truth.csv", "mixed.replay.csv", "mixed.svg"):
            self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
            self.assertIn(name, done.stdout)
        self.assertIn("Plot: " + os.path.join(out, "mixed.svg"), done.stdout)
        figures = {}
        for name in ("azimuth", "elevation", "roll", "total rotation"):
            match = re.search(rf"^{name}\s+(\S+)\s+(\S+)$", done.stdout, re.MULTILINE)
            self.assertIsNotNone(match, name)
            figures[name] = [float(v) for v in match.groups()]
            self.assertTrue(all(math.isfinite(v) for v in figures[name]), figures[name])
        # The library follows the motion: the output is an orientation, not noise.
        self.assertLess(figures["total rotation"][0], 10)
        with open(os.path.join(out, "mixed.replay.csv")) as f:
            rows = parse_csv(f.read())
        self.assertEqual(len(rows) * 20, os.path.getsize(os.path.join(out, "mixed.raw")))
        ET.parse(os.path.join(out, "mixed.svg"))

    def test_default_folder_in_the_current_directory(self):
        self.run_ok("demo")
        self.assertTrue(os.path.isfile(self.path("tavrix-demo/mixed.svg")))

    def test_errors(self):
        self.write("taken", "a file where the folder should go")
        self.assert_fails(["demo", "--out", self.path("taken")], 1, "cannot create folder")
        self.assert_fails(["demo", "extra"], 2, "takes no file arguments")
