# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import math
import unittest

import tavrixalg
from tavrixalg import records
from tests.fixtures import run_until_result


class ConfigureTest(unittest.TestCase):
    def setUp(self):
        self.unit = tavrixalg.Library().units[1]
        self.unit.calibrate(records.calibration_record())

    def test_named_settings_are_stored(self):
        cases = [
            {"gyro_x": False},
            {"gyro_y": False, "gyro_x": False},
            {"zero_at_start": False},
            {"float_output": False},
            {"no_hold": False},
            {"output_mode": "matrix"},
            {"output_mode": "quaternion", "smoothing_level": 0},
            {"reference_angles": (0.5, -0.25, 3.0)},
            {"alignment_angles": (-math.pi, 0.0, 1.0)},
        ]
        for settings in cases:
            with self.subTest(settings=settings):
                self.unit.calibrate(records.calibration_record())
                before = self.unit.config()
                self.unit.configure(**settings)
                after = self.unit.config()
                for name in tavrixalg.UnitConfig.__dataclass_fields__:
                    if name in settings and name.endswith("_angles"):
                        for got, want in zip(getattr(after, name), settings[name]):
                            # One configuration unit is pi/32768 rad; -pi and pi are one angle.
                            self.assertLess(abs(math.remainder(got - want, 2 * math.pi)), 1e-4)
                    elif name in settings:
                        self.assertEqual(getattr(after, name), settings[name])
                    elif name != "status_running":
                        self.assertEqual(getattr(after, name), getattr(before, name), name)

    def test_library_codes_become_exceptions(self):
        with self.assertRaises(tavrixalg.BadOutputModeError) as caught:
            self.unit.configure(output_mode=4, smoothing_level=3)
        self.assertEqual(caught.exception.code, 129)
        self.assertEqual(self.unit.config().output_mode, "angles")
        self.assertEqual(self.unit.config().smoothing_level, 10)

        with self.assertRaises(tavrixalg.BadSmoothingLevelError) as caught:
            self.unit.configure(output_mode="matrix", smoothing_level=11)
        self.assertEqual(caught.exception.code, 130)
        # The library stores the output mode before it checks the level.
        self.assertEqual(self.unit.config().output_mode, "matrix")
        self.assertEqual(self.unit.config().smoothing_level, 10)

    def test_bad_arguments_are_refused_by_the_binding(self):
        cases = [
            ({"gyro_z": True}, TypeError),
            ({"output_mode": "euler"}, ValueError),
            ({"smoothing_level": -1}, ValueError),
            ({"smoothing_level": 2.5}, TypeError),
            ({"smoothing_level": "3"}, TypeError),
            ({"output_mode": 2.0}, TypeError),
            ({"zero_at_start": "false"}, TypeError),
            ({"gyro_x": 0}, TypeError),
            ({"reference_angles": (0.0, 0.0)}, ValueError),
            ({"reference_angles": "abc"}, TypeError),
            ({"reference_angles": (0.0, "1", 0.0)}, TypeError),
            ({"alignment_angles": (math.nan, 0.0, 0.0)}, ValueError),
        ]
        for settings, error in cases:
            with self.subTest(settings=settings):
                before = self.unit.config()
                with self.assertRaises(error):
                    self.unit.configure(**settings)
                self.assertEqual(self.unit.config(), before)

    def test_restart_follows_zero_at_start(self):
        run_until_result(self.unit)
        self.unit.configure(smoothing_level=5)  # zero_at_start still set: keeps running
        self.assertIsNotNone(self.unit.compute(records.format0_record(200, [8192] * 8)))
        self.unit.configure(zero_at_start=False)  # restarts the unit
        _, fed = run_until_result(self.unit)
        self.assertEqual(fed, 50)

    def test_reference_azimuth_shifts_the_output(self):
        self.unit.configure(zero_at_start=False)
        plain, _ = run_until_result(self.unit)
        self.unit.configure(reference_angles=(0.5, 0.0, 0.0))
        shifted, _ = run_until_result(self.unit)
        self.assertAlmostEqual(shifted.azimuth, plain.azimuth - 0.5, delta=1e-4)
        self.assertAlmostEqual(shifted.elevation, plain.elevation, delta=1e-4)
        self.assertAlmostEqual(shifted.roll, plain.roll, delta=1e-4)


if __name__ == "__main__":
    unittest.main()
