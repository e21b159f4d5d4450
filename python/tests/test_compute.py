# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import math
import unittest

import tavrixalg
from tavrixalg import records
from tests.fixtures import euler_matrix, quaternion_matrix, run_until_result, still_records


def result_in(unit, **settings):
    unit.calibrate(records.calibration_record())
    unit.configure(zero_at_start=False, **settings)
    return run_until_result(unit)[0]


class ComputeTest(unittest.TestCase):
    def setUp(self):
        self.unit = tavrixalg.Library().units[2]

    def test_first_result_with_the_fiftieth_record(self):
        self.unit.calibrate(records.calibration_record())
        answers = [self.unit.compute(raw) for raw in still_records(51)]
        self.assertEqual(answers[:49], [None] * 49)
        self.assertIsInstance(answers[49], tavrixalg.Angles)
        self.assertIsInstance(answers[50], tavrixalg.Angles)

    def test_every_form_describes_the_same_orientation(self):
        angles = result_in(self.unit, float_output=True)
        self.assertGreater(abs(angles.roll), 0.4)  # the fixture is tilted: a real orientation to compare
        expected = euler_matrix(*angles)
        for float_output, tolerance in ((True, 1e-6), (False, 1e-4)):
            with self.subTest(float_output=float_output):
                fixed_angles = result_in(self.unit, float_output=float_output)
                for got, want in zip(fixed_angles, angles):
                    self.assertAlmostEqual(got, want, delta=tolerance)
                matrix = result_in(self.unit, output_mode="matrix", float_output=float_output)
                self.assertIsInstance(matrix, tavrixalg.Matrix)
                quaternion = result_in(self.unit, output_mode="quaternion", float_output=float_output)
                self.assertIsInstance(quaternion, tavrixalg.Quaternion)
                self.assertGreaterEqual(quaternion.q0, 0)
                from_quaternion = quaternion_matrix(*quaternion)
                for r in range(3):
                    for c in range(3):
                        self.assertAlmostEqual(matrix[r, c], expected[r][c], delta=2 * tolerance)
                        self.assertAlmostEqual(from_quaternion[r][c], expected[r][c], delta=4 * tolerance)

    def test_fixed_point_angles_keep_their_scale(self):
        # 32767 counts are 3.1415926 rad: the decoded angle matches the float one.
        floats = result_in(self.unit, float_output=True)
        fixed = result_in(self.unit, float_output=False)
        for got, want in zip(fixed, floats):
            self.assertLessEqual(abs(got - want), 3.1415926 / 32767)

    def test_reset_restarts_the_count_and_keeps_the_configuration(self):
        result_in(self.unit, output_mode="quaternion")
        self.unit.reset()
        result, fed = run_until_result(self.unit)
        self.assertEqual(fed, 50)
        self.assertIsInstance(result, tavrixalg.Quaternion)

    def test_units_are_independent(self):
        lib = tavrixalg.Library()
        result_in(self.unit)
        lib.units[3].reset()  # prepared with no calibration: it starts up on zero calibration
        self.assertIsNotNone(self.unit.compute(records.format0_record(77, [8192] * 8)))
        answers = [lib.units[3].compute(raw) for raw in still_records(49)]
        self.assertEqual(answers, [None] * 49)
        # Its configuration is all zero: output mode 0 gives no decodable result.
        self.assertIsNone(lib.units[3].compute(still_records(1, 49)[0]))
        self.assertTrue(math.isfinite(self.unit.compute(records.format0_record(78, [8192] * 8)).azimuth))


if __name__ == "__main__":
    unittest.main()
