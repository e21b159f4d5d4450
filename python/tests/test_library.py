# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import tavrixalg
from tavrixalg import records
from tests.fixtures import check_huge_record_refused_without_a_copy, check_wrong_records_refused


class LibraryTest(unittest.TestCase):
    def test_version_and_units(self):
        lib = tavrixalg.Library()
        self.assertEqual(lib.version(), "1.02")
        self.assertEqual([u.index for u in lib.units], [0, 1, 2, 3])

    def test_one_library_object_per_file(self):
        # The library's state is process-wide; two objects would pretend otherwise,
        # each with its own lock and remembered output forms.
        path = os.environ["TAVRIXALG_LIBRARY"]
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.symlink(path, os.path.join(folder, "libtavrixalg.so.1"))
        names = [path, os.path.join(folder, "libtavrixalg.so.1"), os.path.join(folder, ".", "libtavrixalg.so.1")]
        try:
            os.link(path, os.path.join(folder, "hard.so"))
            names.append(os.path.join(folder, "hard.so"))
        except OSError:
            pass  # another file system: the symbolic link still shows it
        for name in names:
            with self.subTest(name=name):
                self.assertIs(tavrixalg.Library(name), tavrixalg.Library())

    def test_one_unit_object_per_index(self):
        lib = tavrixalg.Library()
        self.assertIs(tavrixalg.Unit(lib, 2), lib.units[2])
        self.assertIs(tavrixalg.Unit(lib, 1), tavrixalg.Library().units[1])

    def test_unit_index_is_checked_before_any_call(self):
        lib = tavrixalg.Library()
        cases = [(4, IndexError), (-1, IndexError), (2**32 + 1, IndexError), (2**64, IndexError),
                 ("1", TypeError), (1.0, TypeError), (True, TypeError), (None, TypeError)]
        for index, error in cases:
            with self.subTest(index=index):
                with mock.patch.object(lib, "_lib") as calls:
                    with self.assertRaises(error):
                        tavrixalg.Unit(lib, index)
                self.assertEqual(calls.mock_calls, [])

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

    def test_wrong_records_are_refused_before_the_library_sees_them(self):
        check_wrong_records_refused(self, self.unit)

    def test_a_huge_record_is_refused_before_it_is_copied(self):
        check_huge_record_refused_without_a_copy(self, self.unit)

    def test_configure_on_a_unit_never_calibrated_says_so(self):
        # A fresh process: no test here may have calibrated the unit before.
        code = (
            "import tavrixalg\n"
            "unit = tavrixalg.Library().units[3]\n"
            "try:\n"
            "    unit.configure(smoothing_level=3)\n"
            "except tavrixalg.NotCalibratedError as e:\n"
            "    print(e, e.code)\n"
            "print(unit.config().config_tag, unit.compute(bytes(20)))\n"
        )
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "unit 3 is not calibrated: give it its calibration record first None\n0 None\n")


if __name__ == "__main__":
    unittest.main()
