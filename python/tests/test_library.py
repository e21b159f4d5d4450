import os
import unittest
from unittest import mock

import tavrixalg
from tavrixalg import records


class LibraryTest(unittest.TestCase):
    def test_version_and_units(self):
        lib = tavrixalg.Library()
        self.assertEqual(lib.version(), "1.02")
        self.assertEqual([u.index for u in lib.units], [0, 1, 2, 3])

    def test_one_library_object_per_file(self):
        # The library's state is process-wide; two objects would pretend otherwise.
        self.assertIs(tavrixalg.Library(), tavrixalg.Library(os.environ["TAVRIXALG_LIBRARY"]))

    def test_missing_library_names_the_variable(self):
        with mock.patch.dict(os.environ, {"TAVRIXALG_LIBRARY": "/nonexistent/libtavrixalg.so"}):
            with self.assertRaises(tavrixalg.LibraryNotFoundError) as caught:
                tavrixalg.Library()
        self.assertIn("TAVRIXALG_LIBRARY", str(caught.exception))
        self.assertIn("/nonexistent/libtavrixalg.so", str(caught.exception))

    def test_library_found_beside_the_package(self):
        from tavrixalg import _loader

        package_dir = os.path.dirname(_loader.__file__)
        beside = os.path.join(package_dir, _loader._NAMES[0])
        with mock.patch.dict(os.environ, {"TAVRIXALG_LIBRARY": ""}):
            with mock.patch("os.path.isfile", side_effect=lambda p: p == beside):
                self.assertEqual(_loader.find_library(), beside)


class CalibrateTest(unittest.TestCase):
    def setUp(self):
        self.unit = tavrixalg.Library().units[0]

    def test_defaults_after_calibration(self):
        self.unit.calibrate(records.calibration_record())
        self.assertEqual(
            self.unit.config(),
            tavrixalg.UnitConfig(
                config_tag=7,
                config_version=0x0102,
                gyro_x=True,
                gyro_y=True,
                zero_at_start=True,
                float_output=True,
                no_hold=True,
                output_mode="angles",
                smoothing_level=10,
            ),
        )

    def test_wrong_marker_raises_131_and_loads_anyway(self):
        with self.assertRaises(tavrixalg.CalibrationMarkerError) as caught:
            self.unit.calibrate(records.calibration_record(marker=0x1234))
        self.assertEqual(caught.exception.code, 131)
        self.assertEqual(self.unit.config().error_code, 0)  # reported once, by the exception
        from tests.fixtures import run_until_result

        _, fed = run_until_result(self.unit)
        self.assertEqual(fed, 50)

    def test_wrong_sizes_are_refused_before_the_library_sees_them(self):
        for data in (b"", bytes(335), bytes(337)):
            with self.subTest(size=len(data)):
                with self.assertRaises(ValueError):
                    self.unit.calibrate(data)
        with self.assertRaises(ValueError):
            self.unit.compute(bytes(19))


if __name__ == "__main__":
    unittest.main()
