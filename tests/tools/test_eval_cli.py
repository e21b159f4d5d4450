# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import json
import math

from cli_support import ToolTestCase

TRUTH_HEADER = "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n"


def truth_csv(rows):
    """rows: (azimuth, elevation, roll, moving) per record, at 160 per second."""
    lines = [f"{i},{i / 160:.6f},{a},{e},{r},{m}\n" for i, (a, e, r, m) in enumerate(rows)]
    return TRUTH_HEADER + "".join(lines)


def angles_replay_csv(rows):
    """rows: (azimuth, elevation, roll) or None for no result."""
    lines = ["index,time_s,answer,azimuth_deg,elevation_deg,roll_deg\n"]
    for i, row in enumerate(rows):
        fields = ",,," if row is None else "1,{},{},{}".format(*row)
        lines.append(f"{i},{i / 160:.5f},{'0' + fields if row is None else fields}\n")
    return "".join(lines)


def strict_json(text):
    """JSON as a strict reader takes it: NaN and Infinity are not JSON."""

    def refuse(name):
        raise ValueError(f"{name} is not JSON")

    return json.loads(text, parse_constant=refuse)


class EvalTest(ToolTestCase):
    def evaluate(self, replay_text, truth_text, *options):
        replay = self.write("replay.csv", replay_text)
        truth = self.write("truth.csv", truth_text)
        return self.run_ok("eval", replay, truth, "--json", *options)

    def figures(self, replay_rows, truth_rows, *options):
        return strict_json(self.evaluate(angles_replay_csv(replay_rows), truth_csv(truth_rows), *options).stdout)

    def test_angle_errors(self):
        still = [(0, 0, 0, 0)] * 4
        cases = [
            # output rows, expected (azimuth rms, max), total rms
            ([(1, 0, 0)] * 4, (1, 1), 1),
            ([(1, 0, 0), (3, 0, 0), (1, 0, 0), (3, 0, 0)], (math.sqrt(5), 3), math.sqrt(5)),
            ([(-1, 0, 0), (1, 0, 0), (-1, 0, 0), (1, 0, 0)], (1, 1), 1),
            # Rows without a result are not compared.
            ([None, None, (2, 0, 0), (2, 0, 0)], (2, 2), 2),
        ]
        for output, (rms, max_error), total in cases:
            with self.subTest(output=output):
                report = self.figures(output, still)
                self.assertAlmostEqual(report["azimuth"]["rms_deg"], rms, places=4)
                self.assertAlmostEqual(report["azimuth"]["max_deg"], max_error, places=4)
                self.assertAlmostEqual(report["elevation"]["max_deg"], 0, places=4)
                self.assertAlmostEqual(report["total"]["rms_deg"], total, places=4)

    def test_errors_wrap_around_the_half_turn(self):
        report = self.figures([(179, 0, 0), (-179, 0, -179)], [(-179, 0, 0, 0), (179, 0, 179, 0)])
        self.assertAlmostEqual(report["azimuth"]["max_deg"], 2, places=4)
        self.assertAlmostEqual(report["roll"]["max_deg"], 2, places=4)
        self.assertLess(report["total"]["max_deg"], 2.9)

    def test_total_error_is_the_rotation_between(self):
        # Azimuth and roll of 3 and 4 degrees at zero elevation: about 5 degrees apart.
        report = self.figures([(3, 0, 4)], [(0, 0, 0, 0)])
        self.assertAlmostEqual(report["total"]["max_deg"], 5.0, delta=0.01)

    def test_time_to_first_result(self):
        report = self.figures([None] * 49 + [(0, 0, 0)] * 2, [(0, 0, 0, 0)] * 51)
        self.assertAlmostEqual(report["first_result_s"], 49 / 160, places=5)

    def test_settling_after_each_end_of_motion(self):
        # Motion ends at record 10; the error falls below 2 degrees at record 18,
        # dips back above once at 20, and stays below from 24 on.
        truth = [(0, 0, 0, 1)] * 10 + [(0, 0, 0, 0)] * 30
        output = [(5, 0, 0)] * 18 + [(1, 0, 0)] * 2 + [(3, 0, 0)] * 4 + [(1, 0, 0)] * 16
        report = self.figures(output, truth)
        self.assertEqual(len(report["settling"]), 1)
        self.assertAlmostEqual(report["settling"][0]["motion_end_s"], 10 / 160, places=5)
        self.assertAlmostEqual(report["settling"][0]["settling_s"], 14 / 160, places=5)
        # Above a looser threshold only the first stretch counts.
        report = self.figures(output, truth, "--threshold", "4")
        self.assertAlmostEqual(report["settling"][0]["settling_s"], 8 / 160, places=5)

    def test_settling_that_never_happens_and_a_second_motion(self):
        truth = [(0, 0, 0, 1)] * 5 + [(0, 0, 0, 0)] * 5 + [(0, 0, 0, 1)] * 5 + [(0, 0, 0, 0)] * 5
        output = [(0, 0, 0)] * 10 + [(0, 0, 0)] * 5 + [(9, 0, 0)] * 5
        report = self.figures(output, truth)
        self.assertEqual([e["settling_s"] for e in report["settling"]], [0.0, None])
        self.assertEqual(report["settled"], 1)
        self.assertEqual(report["already_settled"], 1)
        self.assertIsNone(strict_json(self.evaluate(angles_replay_csv([(0, 0, 0)]),
                                                    truth_csv([(0, 0, 0, 0)])).stdout)["settling_mean_s"])

    def test_settling_line_says_when_the_error_was_already_below(self):
        moving, still = (0, 0, 0, 1), (0, 0, 0, 0)
        truth = [moving] * 4 + [still] * 4 + [moving] * 4 + [still] * 4
        cases = [
            # output per record, the settling line
            ([(0, 0, 0)] * 16, "2 of 2 ends of motion settled, every one of them already below the threshold as the motion ended"),
            ([(0, 0, 0)] * 12 + [(5, 0, 0)] * 2 + [(0, 0, 0)] * 2,
             "2 of 2 ends of motion settled: 1 already below as the motion ended, the other 1 after mean 0.012 s, "
             "max 0.012 s"),
            ([(5, 0, 0)] * 5 + [(0, 0, 0)] * 7 + [(5, 0, 0)] * 2 + [(0, 0, 0)] * 2,
             "2 of 2 ends of motion settled after mean 0.009 s, max 0.012 s"),
        ]
        for output, line in cases:
            with self.subTest(line=line):
                replay = self.write("replay.csv", angles_replay_csv(output))
                table = self.run_ok("eval", replay, self.write("truth.csv", truth_csv(truth))).stdout
                self.assertIn("settling below 2 deg: " + line + "\n", table)

    def test_a_moving_flag_that_flips_every_row_lists_the_first_ends_and_counts_all(self):
        # One end of motion per two rows: the list stops at 10,000, the counts do not.
        truth = [(0, 0, 0, i % 2 == 0) for i in range(30000)]
        output = [(0, 0, 0)] * 29999 + [(9, 0, 0)]  # the last still row never settles
        report = self.figures(output, [(a, e, r, int(m)) for a, e, r, m in truth])
        self.assertEqual(len(report["settling"]), 10000)
        self.assertEqual(report["settling_not_listed"], 5000)
        self.assertEqual(report["settled"], 14999)
        self.assertEqual(report["already_settled"], 14999)
        table = self.run_ok("eval", self.path("replay.csv"), self.path("truth.csv")).stdout
        self.assertIn("14999 of 15000 ends of motion settled, every one of them already below the threshold as the "
                      "motion ended; 1 did not settle before the next motion\n", table)

    def test_indexes_that_only_partly_overlap_are_counted_and_reported(self):
        replay = self.write("replay.csv", angles_replay_csv([(1, 0, 0)] * 10))
        truth = self.write("truth.csv", TRUTH_HEADER + "".join(f"{i},{i / 160},0,0,0,0\n" for i in range(6, 16)))
        done = self.run_ok("eval", replay, truth, "--json")
        report = strict_json(done.stdout)
        self.assertEqual((report["records"], report["truth_rows"], report["matched"], report["compared"]),
                         (10, 10, 4, 4))
        self.assertIn("has 10 rows and", done.stderr)
        self.assertIn("only the 4 indexes in both are compared", done.stderr)
        table = self.run_ok("eval", replay, truth).stdout
        self.assertIn("records 10, truth rows 10, compared with truth 4", table)
        same = self.run_ok("eval", replay, self.write("t2.csv", truth_csv([(0, 0, 0, 0)] * 10)))
        self.assertEqual(same.stderr, "")

    def test_matrix_and_quaternion_output(self):
        half = math.radians(10) / 2
        # A pure azimuth a is the quaternion (cos a/2, 0, 0, -sin a/2).
        quaternion = f"index,time_s,answer,q0,q1,q2,q3\n0,0,1,{math.cos(half)},0,0,{-math.sin(half)}\n"
        c, s = math.cos(math.radians(10)), math.sin(math.radians(10))
        matrix = f"index,time_s,answer,m00,m01,m02,m10,m11,m12,m20,m21,m22\n0,0,1,{c},{s},0,{-s},{c},0,0,0,1\n"
        for name, replay in (("quaternion", quaternion), ("matrix", matrix)):
            with self.subTest(form=name):
                report = json.loads(self.evaluate(replay, truth_csv([(0, 0, 0, 0)])).stdout)
                self.assertAlmostEqual(report["azimuth"]["max_deg"], 10, delta=1e-4)
                self.assertAlmostEqual(report["roll"]["max_deg"], 0, delta=1e-4)
                self.assertAlmostEqual(report["total"]["max_deg"], 10, delta=1e-4)

    def test_table(self):
        replay = self.write("replay.csv", angles_replay_csv([(1, 0, 0)] * 3))
        truth = self.write("truth.csv", truth_csv([(0, 0, 0, 1), (0, 0, 0, 0), (0, 0, 0, 0)]))
        out = self.run_ok("eval", replay, truth).stdout
        for text in ("azimuth", "elevation", "roll", "total rotation", "time to first result",
                     "settling below 2 deg: 1 of 1 ends of motion"):
            self.assertIn(text, out)

    def test_errors(self):
        good_replay = self.write("replay.csv", angles_replay_csv([(0, 0, 0)]))
        good_truth = self.write("truth.csv", truth_csv([(0, 0, 0, 0)]))
        cases = [
            (self.write("r1.csv", "index,time_s,answer,x\n0,0,1,2\n"), good_truth, 1,
             "has neither angle, matrix nor quaternion columns"),
            (self.write("r2.csv", "index,time_s\n0,0\n"), good_truth, 1, "is not a replay CSV: no column answer"),
            (good_replay, self.write("t1.csv", "index,time_s,azimuth_deg\n"), 1,
             "is not a truth CSV: no column elevation_deg"),
            (good_replay, self.write("t2.csv", TRUTH_HEADER + "0,0,zero,0,0,0\n"), 1,
             "line 2, column azimuth_deg: 'zero' is not a number"),
            (good_replay, self.write("t3.csv", TRUTH_HEADER + "0,0,0\n"), 1, "line 2: 3 fields where the header has 6"),
            (good_replay, self.write("t4.csv", TRUTH_HEADER + "7,0,0,0,0,0\n"), 1, "nothing to compare"),
            (good_replay, self.write("empty.csv", ""), 1, "is empty"),
            (good_replay, self.path("missing.csv"), 1, "cannot open"),
        ]
        for replay, truth, code, message in cases:
            with self.subTest(message=message):
                self.assert_fails(["eval", replay, truth], code, message)
        self.assert_fails(["eval", good_replay, good_truth, "--threshold", "-1"], 2, "--threshold must be a number above 0, not '-1'")
        self.assert_fails(["eval", good_replay], 2, "expected a replay CSV and a truth CSV")
