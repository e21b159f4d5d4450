# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""tavrixalg.replay and tavrixalg.decode against `tavrix replay` itself: the
same rows value for value at the CSV's precision, the same summary, and the
tool's own words for input it refuses. The tool is TAVRIX_PROGRAM, else the
checkout's dev build."""

import csv
import os
import pathlib
import subprocess
import tempfile
import unittest

try:
    import numpy
except ImportError:  # pragma: no cover
    numpy = None

import tavrixalg
from tavrixalg import arrays

CHECKOUT_TOOL = pathlib.Path(__file__).resolve().parents[2] / "build" / "dev" / "tools" / "tavrix"
TOOL = os.environ.get("TAVRIX_PROGRAM") or (str(CHECKOUT_TOOL) if CHECKOUT_TOOL.is_file() else None)

# Recordings the simulator makes: the demo's, and one with every stream fault
# a real line brings (lost, repeated and faulty records).
RECORDINGS = {
    "demo": [],
    "faulty": ["--seed", "7", "--drop-rate", "0.03", "--repeat-rate", "0.03", "--fault-rate", "0.03",
               "--seconds", "40"],
}

# The binding's settings and the tool's options that mean the same.
SETTINGS = [
    ("classic", {}, []),
    ("classic in the field frame as matrices", {"zero_at_start": False, "output_mode": "matrix"},
     ["--no-zero-at-start", "--output-mode", "matrix"]),
    ("classic quaternions, fixed point, held, smoothing 3, one gyro",
     {"output_mode": "quaternion", "fixed": True, "hold": True, "smoothing_level": 3, "gyro": "x"},
     ["--output-mode", "quaternion", "--fixed", "--hold", "--smoothing", "3", "--gyro", "x"]),
    ("classic with frames", {"reference": (10, -5, 2.5), "alignment": (0, 30, 0)},
     ["--reference", "10.0,-5.0,2.5", "--alignment", "0.0,30.0,0.0"]),
    ("Kalman", {"estimator": "kalman"}, ["--estimator", "kalman", "--with-uncertainty"]),
    ("Kalman quaternions, magnetometer two records late",
     {"estimator": "kalman", "output_mode": "quaternion", "mag_lag": 2},
     ["--estimator", "kalman", "--with-uncertainty", "--output-mode", "quaternion", "--mag-lag", "2"]),
    ("Kalman offline", {"estimator": "kalman", "offline": True},
     ["--estimator", "kalman", "--with-uncertainty", "--offline"]),
]


def csv_cells(rows, index):
    """Row `index` of the binding's array written as the tool writes its CSV."""
    row = rows[index]
    cells = [str(int(row["index"])), "%.5f" % row["time_s"], str(int(row["answer"]))]
    names = rows.dtype.names[3:]
    angles = "azimuth_deg" in names
    for name in names:
        value = float(row[name])
        if numpy.isnan(value) and (row["answer"] == 0 or name == "uncertainty_deg"):
            cells.append("")
        elif name == "uncertainty_deg" or angles:
            cells.append("%.6f" % value)
        else:
            cells.append("%.9f" % value)
    return cells


def run_tool(*arguments):
    return subprocess.run([TOOL, *arguments], capture_output=True, text=True, check=False)


@unittest.skipIf(numpy is None, "numpy is not installed")
@unittest.skipIf(TOOL is None, "no tavrix program (TAVRIX_PROGRAM)")
class ReplayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.files = {}
        for name, options in RECORDINGS.items():
            prefix = os.path.join(cls.folder.name, name)
            done = run_tool("simulate", *options, "--out", prefix)
            assert done.returncode == 0, done.stderr
            cls.files[name] = (prefix + ".raw", prefix + ".cal")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_rows_and_summary_equal_the_tools(self):
        for recording, (raw, cal) in self.files.items():
            for description, settings, options in SETTINGS:
                with self.subTest(recording=recording, settings=description):
                    out = self.path("tool.csv")
                    tool = run_tool("replay", raw, cal, *options, "--out", out)
                    self.assertEqual(tool.returncode, 0, tool.stderr)
                    with open(out, newline="", encoding="utf-8") as written:
                        table = list(csv.reader(written))
                    rows, summary = tavrixalg.replay(raw, cal, **settings)
                    self.assertEqual(list(rows.dtype.names), table[0])
                    self.assertEqual(len(rows), len(table) - 1)
                    for i, expected in enumerate(table[1:]):
                        self.assertEqual(csv_cells(rows, i), [c.replace("-nan", "nan") for c in expected],
                                         f"row {i}")
                    self.assertIn(f"tavrix replay: {summary.text}\n", tool.stderr)

    def test_bytes_and_arrays_give_what_the_file_gives(self):
        raw, cal = self.files["faulty"]
        from_file, _ = tavrixalg.replay(raw, cal, estimator="kalman")
        data = pathlib.Path(raw).read_bytes()
        calibration = pathlib.Path(cal).read_bytes()
        for given in (data, bytearray(data), memoryview(data), numpy.frombuffer(data, dtype=numpy.uint8)):
            with self.subTest(given=type(given).__name__):
                rows, _ = tavrixalg.replay(given, calibration, estimator="kalman")
                numpy.testing.assert_array_equal(rows, from_file)

    def test_decode_agrees_with_the_summary(self):
        raw, cal = self.files["faulty"]
        decoded = tavrixalg.decode(raw)
        _, summary = tavrixalg.replay(raw, cal)
        self.assertEqual(decoded.volts.shape, (summary.read, 8))
        self.assertEqual(int((decoded.verdicts == arrays.RECORD_FAULT).sum()), summary.dropped_bad)
        self.assertTrue(((decoded.formats == 0) | (decoded.formats == 1)).all())
        self.assertTrue(numpy.isfinite(decoded.volts).all())
        # A record of neither format decodes to nothing.
        unknown = bytes([0x3F]) + bytes(19)
        odd = tavrixalg.decode(pathlib.Path(raw).read_bytes()[:40] + unknown)
        self.assertEqual(odd.formats[-1], -1)
        self.assertEqual(odd.verdicts[-1], arrays.RECORD_UNKNOWN_FORMAT)
        self.assertTrue(numpy.isnan(odd.volts[-1]).all())

    def test_refusals_carry_the_tools_words(self):
        raw, cal = self.files["demo"]
        data = pathlib.Path(raw).read_bytes()
        calibration = pathlib.Path(cal).read_bytes()
        cut, short_cal, long_cal = self.path("cut.raw"), self.path("short.cal"), self.path("long.cal")
        pathlib.Path(cut).write_bytes(data[:41])
        pathlib.Path(short_cal).write_bytes(calibration[:335])
        pathlib.Path(long_cal).write_bytes(calibration + b"\0")
        missing = self.path("missing.raw")
        # (case, recording, calibration, settings, the tool's arguments or None, code, words)
        cases = [
            ("cut record in a file", cut, cal, {}, [cut, cal], 1, "not a whole number of 20-byte raw records"),
            ("cut record in bytes", data[:41], calibration, {}, None, 1, "has 41 bytes, not a whole number"),
            ("short calibration file", raw, short_cal, {}, [raw, short_cal], 1, "has 335 bytes; a calibration"),
            ("long calibration file", raw, long_cal, {}, [raw, long_cal], 1, "has 337 bytes; a calibration"),
            ("short calibration bytes", raw, calibration[:300], {}, None, 1, "has 300 bytes; a calibration"),
            ("missing recording", missing, cal, {}, [missing, cal], 1, "cannot open"),
            ("missing calibration", raw, missing, {}, [raw, missing], 1, "cannot open"),
            ("empty recording", b"", calibration, {}, None, 1, "holds no records"),
            ("unknown output mode", raw, cal, {"output_mode": "euler"}, [raw, cal, "--output-mode", "euler"], 2,
             "--output-mode takes angles, matrix or quaternion"),
            ("smoothing out of range", raw, cal, {"smoothing_level": 11}, [raw, cal, "--smoothing", "11"], 2,
             "--smoothing takes a level from 0 to 10"),
            ("offline without Kalman", raw, cal, {"offline": True}, [raw, cal, "--offline"], 2,
             "--offline needs --estimator kalman"),
            ("classic setting with Kalman", raw, cal, {"estimator": "kalman", "hold": True},
             [raw, cal, "--estimator", "kalman", "--hold"], 2, "is a setting of the classic chain"),
            ("unknown estimator", raw, cal, {"estimator": "vqf"}, [raw, cal, "--estimator", "vqf"], 2, "vqf"),
            ("magnetometer lag out of range", raw, cal, {"estimator": "kalman", "mag_lag": 9},
             [raw, cal, "--estimator", "kalman", "--mag-lag", "9"], 2, "--mag-lag takes"),
            ("unknown setting", raw, cal, {"speed": 2}, None, 2, "replay has no option --speed"),
        ]
        for case, recording, calibration_given, settings, tool_arguments, code, words in cases:
            with self.subTest(case=case):
                with self.assertRaises(tavrixalg.ReplayError) as refused:
                    tavrixalg.replay(recording, calibration_given, **settings)
                self.assertEqual(refused.exception.code, code)
                self.assertIn(words, str(refused.exception))
                if tool_arguments is not None:
                    tool = run_tool("replay", *tool_arguments, "--out", self.path("never.csv"))
                    self.assertEqual(tool.returncode, code)
                    self.assertIn(str(refused.exception), tool.stderr)
        with self.assertRaises(tavrixalg.ReplayError) as refused:
            tavrixalg.decode(data[:41])
        self.assertIn("not a whole number of 20-byte raw records", str(refused.exception))

    def test_wrong_types_are_refused_before_the_library(self):
        raw, cal = self.files["demo"]
        cases = [
            ("recording as a number", lambda: tavrixalg.replay(20, cal)),
            ("recording as a list", lambda: tavrixalg.replay([0] * 20, cal)),
            ("recording as floats", lambda: tavrixalg.replay(numpy.zeros(20), cal)),
            ("calibration as None", lambda: tavrixalg.replay(raw, None)),
            ("calibration as a number", lambda: tavrixalg.replay(raw, 336)),
            ("estimator as a number", lambda: tavrixalg.replay(raw, cal, estimator=1)),
            ("a setting as an object", lambda: tavrixalg.replay(raw, cal, output_mode=object())),
            ("decode of a number", lambda: tavrixalg.decode(20)),
        ]
        for case, call in cases:
            with self.subTest(case=case):
                with self.assertRaises(TypeError):
                    call()


class PackageTest(unittest.TestCase):
    def test_version_and_help(self):
        self.assertRegex(tavrixalg.__version__, r"^\d+\.\d+\.\d+$")
        self.assertIn("structured array", tavrixalg.replay.__doc__)
        self.assertTrue((pathlib.Path(tavrixalg.__file__).parent / "py.typed").is_file())


if __name__ == "__main__":
    unittest.main()
