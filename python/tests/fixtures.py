# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""A unit held still at a known tilt, as raw records, for the binding's tests."""

import math
import mmap
import resource
from unittest import mock

from tavrixalg import records

START_UP_RECORDS = 50

# Channels: magnetometer x, y, z; accelerometer y, x; gyro y, x; accelerometer z.
# Identity calibration, so volts are the field (any scale) and gravity in g.
TILTED_VOLTS = (0.3, 0.1, 0.4, 0.5, 0.0, 0.0, 0.0, 0.866)
TILTED_CODES = [records.volts_code(v) for v in TILTED_VOLTS]


def still_records(count, first_counter=0):
    """`count` format-0 records of the tilted unit with consecutive counters."""
    return [records.format0_record((first_counter + i) % 256, TILTED_CODES) for i in range(count)]


def run_until_result(unit, first_counter=0):
    """Feeds records until the first result; returns it and the records fed."""
    for n, raw in enumerate(still_records(2 * START_UP_RECORDS, first_counter), start=1):
        result = unit.compute(raw)
        if result is not None:
            return result, n
    raise AssertionError("no result after 100 records")


def euler_matrix(azimuth, elevation, roll):
    """The rows of Rx(roll) * Ry(elevation) * Rz(azimuth)."""
    s1, c1 = math.sin(azimuth), math.cos(azimuth)
    s2, c2 = math.sin(elevation), math.cos(elevation)
    s3, c3 = math.sin(roll), math.cos(roll)
    return (
        (c1 * c2, s1 * c2, -s2),
        (c1 * s2 * s3 - s1 * c3, s1 * s2 * s3 + c1 * c3, c2 * s3),
        (c1 * s2 * c3 + s1 * s3, s1 * s2 * c3 - c1 * s3, c2 * c3),
    )


def quaternion_matrix(q0, q1, q2, q3):
    return (
        (q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)),
        (2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)),
        (2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3),
    )


# What a caller may hand over instead of a record, and what each unit raises,
# before the library sees anything. An integer is not a record (bytes(336)
# would be a zero-filled one), nor is a list of numbers or text.
WRONG_RECORDS = [
    ("calibrate", b"", ValueError),
    ("calibrate", bytes(335), ValueError),
    ("calibrate", bytes(337), ValueError),
    ("calibrate", 336, TypeError),
    ("calibrate", [0] * 336, TypeError),
    ("calibrate", "x" * 336, TypeError),
    ("compute", bytes(19), ValueError),
    ("compute", 20, TypeError),
    ("compute", [0] * 20, TypeError),
    ("compute", None, TypeError),
]


def check_wrong_records_refused(test, unit):
    for method, data, error in WRONG_RECORDS:
        with test.subTest(unit=unit, method=method, data=type(data).__name__):
            with mock.patch.object(unit, "_lib") as calls:
                with test.assertRaises(error):
                    getattr(unit, method)(data)
            test.assertEqual(calls.mock_calls, [])
    unit.compute(memoryview(bytearray(20)))  # any bytes-like object is a record


def check_huge_record_refused_without_a_copy(test, unit):
    """A record of 256 MiB (untouched anonymous memory) is refused by its
    length; copying it first would raise the process's peak by as much."""
    size = 256 * 1024 * 1024
    with mmap.mmap(-1, size) as huge:
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        for method in ("calibrate", "compute"):
            with test.assertRaises(ValueError):
                getattr(unit, method)(huge)
        grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    test.assertLess(grown_kib, 32 * 1024)
