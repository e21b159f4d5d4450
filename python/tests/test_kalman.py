import math
import unittest

import tavrixalg
from tavrixalg import kalman, records
from tests.fixtures import TILTED_VOLTS, euler_matrix, quaternion_matrix, still_records


class KalmanUnitTest(unittest.TestCase):
    def setUp(self):
        self.unit = tavrixalg.KalmanLibrary().units[1]
        self.unit.calibrate(records.calibration_record())
        self.unit.configure(output_mode="angles")

    def test_answers_from_the_first_record_with_the_tilt_of_the_fixture(self):
        answers = [self.unit.compute(raw) for raw in still_records(320)]
        self.assertIsInstance(answers[0], tavrixalg.Angles)
        self.assertTrue(self.unit.last_estimate.flags & kalman.REFERENCE_FIXED)
        angles = answers[-1]
        # Gravity read in sensor axes is the third column of the field-to-sensor matrix.
        accel = (TILTED_VOLTS[4], TILTED_VOLTS[3], TILTED_VOLTS[7])
        length = math.sqrt(sum(a * a for a in accel))
        third_column = [row[2] for row in euler_matrix(*angles)]
        for got, want in zip(third_column, accel):
            self.assertAlmostEqual(got, want / length, delta=1e-3)
        self.assertLess(self.unit.last_estimate.uncertainty, 0.1)

    def test_every_form_describes_the_same_orientation(self):
        for raw in still_records(160):
            angles = self.unit.compute(raw)
        expected = euler_matrix(*angles)
        for mode in ("matrix", "quaternion"):
            with self.subTest(mode=mode):
                self.unit.configure(output_mode=mode)
                result = self.unit.compute(still_records(1, first_counter=160)[0])
                matrix = result if mode == "matrix" else quaternion_matrix(*result)
                if mode == "quaternion":
                    self.assertGreaterEqual(result.q0, 0)
                for r in range(3):
                    for c in range(3):
                        self.assertAlmostEqual(matrix[r][c], expected[r][c], delta=1e-3)
                self.unit.configure(output_mode="angles")

    def test_refuses_what_it_does_not_have(self):
        with self.assertRaises(ValueError):
            self.unit.configure(smoothing_level=3)
        with self.assertRaises(ValueError):
            self.unit.configure(output_mode="euler")
        with self.assertRaises(tavrixalg.CalibrationMarkerError):
            self.unit.calibrate(records.calibration_record(marker=0x1234))

    def test_refuses_a_calibration_that_cannot_work_and_keeps_the_one_it_had(self):
        for raw in still_records(160):
            self.unit.compute(raw)
        nan = float("nan")
        for name, record in (
            ("mag offset nan", records.calibration_record(mag_offset=(0.0, nan, 0.0))),
            ("accel offset nan", records.calibration_record(accel_offset=(nan, 0.0, 0.0))),
            ("zero gyro gain", records.calibration_record(gyro_matrix=(0.0,) * 9)),
            ("huge matrix", records.calibration_record(accel_matrix=(1e30, 0, 0, 0, 1, 0, 0, 0, 1))),
        ):
            with self.subTest(name=name):
                with self.assertRaises(tavrixalg.UnusableCalibrationError) as caught:
                    self.unit.calibrate(record)
                self.assertEqual(caught.exception.code, 132)
                self.assertIsNotNone(self.unit.compute(still_records(1, first_counter=160)[0]))
                self.assertFalse(self.unit.last_estimate.flags & kalman.RESTARTED)

    def test_magnetometer_lag_is_a_setting(self):
        self.assertEqual(self.unit.mag_lag, 0)
        self.unit.configure(mag_lag=2)
        self.addCleanup(self.unit.configure, mag_lag=0)
        self.unit.calibrate(records.calibration_record())
        self.assertEqual(self.unit.mag_lag, 2)
        for bad, error in ((5, ValueError), (-1, ValueError), (1.5, TypeError), (True, TypeError)):
            with self.subTest(bad=bad):
                with self.assertRaises(error):
                    self.unit.configure(mag_lag=bad)
                self.assertEqual(self.unit.mag_lag, 2)

    def test_reset_restarts_the_filter(self):
        for raw in still_records(10):
            self.unit.compute(raw)
        self.unit.reset()
        self.assertIsNone(self.unit.last_estimate)
        self.unit.compute(still_records(1, first_counter=10)[0])
        self.assertTrue(self.unit.last_estimate.flags & kalman.RESTARTED)

    def test_state_size(self):
        self.assertGreater(tavrixalg.KalmanLibrary().state_size(), 0)


if __name__ == "__main__":
    unittest.main()


class KalmanLibraryTest(unittest.TestCase):
    def test_one_object_per_library_file_whatever_its_name(self):
        import os
        import shutil
        import tempfile

        path = tavrixalg.KalmanLibrary().path
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.symlink(path, os.path.join(folder, "libtavrixalg_kalman.so.1"))
        for name in (path, os.path.join(folder, "libtavrixalg_kalman.so.1"), os.path.join(folder, ".", "libtavrixalg_kalman.so.1")):
            with self.subTest(name=name):
                self.assertIs(tavrixalg.KalmanLibrary(name), tavrixalg.KalmanLibrary())
