# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""A unit held still at a known tilt, as raw records, for the binding's tests."""

import math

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
