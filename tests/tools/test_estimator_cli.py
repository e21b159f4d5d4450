"""replay --estimator and eval --moving-only, as a user runs them."""

import json
import os
import unittest

from cli_support import ToolTestCase, parse_csv, still_stream
from tavrixalg import records


class EstimatorOptionTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.stream = self.write("still.raw", still_stream(200))
        self.cal = self.write("unit.cal", records.calibration_record())

    def test_kalman_writes_the_same_columns_and_answers_from_the_first_record(self):
        for mode, columns in (("angles", 3), ("matrix", 9), ("quaternion", 4)):
            with self.subTest(mode=mode):
                classic = parse_csv(self.run_ok("replay", self.stream, self.cal, "--output-mode", mode).stdout)
                kalman = parse_csv(self.run_ok("replay", self.stream, self.cal, "--output-mode", mode,
                                               "--estimator", "kalman").stdout)
                self.assertEqual(list(kalman[0]), list(classic[0]))
                self.assertEqual(len(kalman[0]) - 3, columns)
                self.assertEqual(kalman[0]["answer"], "1")
                self.assertEqual([row["time_s"] for row in kalman], [row["time_s"] for row in classic])

    def test_kalman_and_classic_agree_on_a_still_unit_in_the_field_frame(self):
        classic = parse_csv(self.run_ok("replay", self.stream, self.cal, "--no-zero-at-start").stdout)[-1]
        kalman = parse_csv(self.run_ok("replay", self.stream, self.cal, "--estimator", "kalman").stdout)[-1]
        for angle in ("azimuth_deg", "elevation_deg", "roll_deg"):
            self.assertAlmostEqual(float(kalman[angle]), float(classic[angle]), delta=0.5)

    def test_an_unknown_estimator_is_a_usage_error(self):
        self.assert_fails(["replay", self.stream, self.cal, "--estimator", "magic"], 2, "--estimator")

    def test_kalman_settings_and_their_misuse(self):
        kalman = ["--estimator", "kalman"]
        rows = parse_csv(self.run_ok("replay", self.stream, self.cal, *kalman, "--mag-lag", "2",
                                     "--with-uncertainty").stdout)
        self.assertEqual(list(rows[0])[-1], "uncertainty_deg")
        self.assertTrue(all(0 < float(row["uncertainty_deg"]) <= 180 for row in rows))
        for args, message in (
            (["--mag-lag", "2"], "--mag-lag is a setting of the Kalman estimator"),
            (["--with-uncertainty"], "--with-uncertainty needs --estimator kalman"),
            (kalman + ["--mag-lag", "5"], "--mag-lag takes"),
            (kalman + ["--mag-lag", "-1"], "--mag-lag takes"),
            (kalman + ["--mag-lag", "x"], "--mag-lag takes"),
        ):
            with self.subTest(args=args):
                self.assert_fails(["replay", self.stream, self.cal, *args], 2, message)

    def test_kalman_refuses_a_calibration_that_cannot_work(self):
        nan = float("nan")
        for name, record in (
            ("mag_offset_nan.cal", records.calibration_record(mag_offset=(nan, 0.0, 0.0))),
            ("accel_offset_nan.cal", records.calibration_record(accel_offset=(0.0, 0.0, nan))),
            ("zero_gyro.cal", records.calibration_record(gyro_matrix=(0.0,) * 9)),
        ):
            with self.subTest(name=name):
                out = self.path(name + ".csv")
                self.assert_fails(["replay", self.stream, self.write(name, record), "--estimator", "kalman",
                                   "--out", out], 1, name + "': the Kalman estimator refuses this calibration record")
                self.assertFalse(os.path.exists(out))


class MovingOnlyTest(ToolTestCase):
    def test_only_moving_rows_are_scored(self):
        # Half the truth rows are off by 10 degrees of azimuth and marked moving.
        header = "index,time_s,answer,azimuth_deg,elevation_deg,roll_deg\n"
        replay = header + "".join(f"{i},{i / 160:.5f},1,0,0,0\n" for i in range(20))
        truth = "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n" + "".join(
            f"{i},{i / 160:.5f},{10 if i % 2 else 0},0,0,{i % 2}\n" for i in range(20))
        replay_path = self.write("out.csv", replay)
        truth_path = self.write("truth.csv", truth)
        everything = json.loads(self.run_ok("eval", replay_path, truth_path, "--json").stdout)
        moving = json.loads(self.run_ok("eval", replay_path, truth_path, "--json", "--moving-only").stdout)
        self.assertEqual(everything["compared"], 20)
        self.assertEqual(moving["compared"], 10)
        self.assertAlmostEqual(moving["total"]["rms_deg"], 10.0, places=3)
        self.assertAlmostEqual(everything["total"]["rms_deg"], 10.0 / 2 ** 0.5, places=3)


if __name__ == "__main__":
    unittest.main()
