# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The 36-byte result record, decoded by the unit's output form."""

import struct
from typing import NamedTuple

from ._host_format import OUTPUT_ANGLE_SCALE as ANGLE_SCALE
from ._host_format import OUTPUT_UNIT_SCALE as UNIT_SCALE
from ._host_format import RESULT_SIZE


class Angles(NamedTuple):
    """Euler angles in radians."""

    azimuth: float
    elevation: float
    roll: float


class Matrix(tuple):
    """Rotation matrix as three rows; m[r] is a row, m[r, c] an element. It
    maps reference coordinates to sensor coordinates."""

    def __new__(cls, rows):
        return super().__new__(cls, (tuple(float(v) for v in row) for row in rows))

    def __getitem__(self, index):
        if isinstance(index, tuple):
            row, column = index
            return tuple.__getitem__(self, row)[column]
        return tuple.__getitem__(self, index)

    @property
    def elements(self):
        """The nine elements in row-major order."""
        return tuple(v for row in self for v in row)

    def __repr__(self):
        return f"Matrix({tuple(self)!r})"


class Quaternion(NamedTuple):
    """Unit quaternion, scalar part first, q0 >= 0."""

    q0: float
    q1: float
    q2: float
    q3: float


_COUNTS = {1: 3, 2: 9, 3: 4}


def decode_result(record, output_mode, float_output):
    """Reads `record` as written for `output_mode` (1, 2 or 3) in floats or
    fixed point. Returns None for an unknown mode (the library writes zeros)."""
    count = _COUNTS.get(output_mode)
    if count is None:
        return None
    if float_output:
        values = struct.unpack_from(f"<{count}f", record)
    else:
        scale = ANGLE_SCALE if output_mode == 1 else UNIT_SCALE
        values = tuple(v / scale for v in struct.unpack_from(f"<{count}h", record))
    if output_mode == 1:
        return Angles(*values)
    if output_mode == 2:
        return Matrix(tuple(tuple(values[3 * r : 3 * r + 3]) for r in range(3)))
    return Quaternion(*values)
