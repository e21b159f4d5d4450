# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import json
import math

from cli_support import ToolTestCase


class PipelineTest(ToolTestCase):
    def test_simulate_replay_eval_on_every_profile(self):
        listing = self.run_ok("simulate", "--list-profiles").stdout
        profiles = [line.split()[0] for line in listing.splitlines() if line.strip()]
        self.assertIn("mixed", profiles)
        for profile in profiles:
            for record_format in ("0", "1"):
                with self.subTest(profile=profile, format=record_format):
                    prefix = self.path(f"{profile}{record_format}")
                    self.run_ok("simulate", "--profile", profile, "--format", record_format, "--out", prefix)
                    self.run_ok("replay", prefix + ".raw", prefix + ".cal", "--no-zero-at-start",
                                "--out", prefix + ".csv")
                    report = json.loads(self.run_ok("eval", prefix + ".csv", prefix + ".truth.csv", "--json").stdout)
                    self.assertGreater(report["compared"], 0)
                    for name in ("azimuth", "elevation", "roll", "total"):
                        for figure in report[name].values():
                            self.assertTrue(math.isfinite(figure), (name, report[name]))
                    self.assertTrue(math.isfinite(report["first_result_s"]))
