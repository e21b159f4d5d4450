# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Builders of the records a host hands to the library: raw sample records in
both formats and the 336-byte calibration record. Handy for tests and for
feeding the library synthetic data."""

import struct

from ._host_format import (
    CAL_MARKER,
    CAL_RECORD_SIZE,
    CHANNEL_CODE_STEPS,
    CHANNEL_FAULT_CODE,
    CHANNEL_FULL_SCALE_VOLTS,
    RAW_RECORD_SIZE,
)

_STEP_VOLTS = CHANNEL_FULL_SCALE_VOLTS / CHANNEL_CODE_STEPS

IDENTITY = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)


def volts_code(volts, signed=True):
    """The 14-bit channel code nearest to `volts`: signed channels span
    -2.5..2.5 V, unsigned ones 0..5 V."""
    steps = round(volts / _STEP_VOLTS)
    if signed:
        steps = max(-CHANNEL_CODE_STEPS // 2, min(CHANNEL_CODE_STEPS // 2 - 1, steps))
        return steps % CHANNEL_CODE_STEPS
    return max(0, min(CHANNEL_FAULT_CODE, steps))


def _channel_bytes(code):
    return bytes((code & 0x7F, (code >> 7) & 0x7F))


def format0_record(counter, codes, faults=0):
    """A format-0 record: counter 0..255, eight signed channel codes, and the
    fault byte (bit i for channel i)."""
    if len(codes) != 8:
        raise ValueError("a raw record carries eight channels")
    head = bytes(((counter & 1) << 6, (counter >> 1) & 0x7F, (faults & 1) << 6, (faults >> 1) & 0x7F))
    return head + b"".join(_channel_bytes(c) for c in codes)


def format1_record(counter, codes):
    """A format-1 record: counter byte, channels 0..2 signed and 3..7
    unsigned; a channel at code 16383 is at its fault code."""
    if len(codes) != 8:
        raise ValueError("a raw record carries eight channels")
    return bytes((1, counter & 0xFF, 0)) + b"".join(_channel_bytes(c) for c in codes) + b"\x00"


def calibration_record(
    mag_offset=(0.0, 0.0, 0.0),
    mag_matrix=IDENTITY,
    accel_offset=(0.0, 0.0, 0.0),
    accel_matrix=IDENTITY,
    gyro_offset=(0.0, 0.0, 0.0),
    gyro_matrix=IDENTITY,
    marker=CAL_MARKER,
):
    """The 336-byte calibration record: per sensor an offset vector (volts)
    and a row-major 3x3 matrix; only the gyro matrix's diagonal is used."""
    record = bytearray(CAL_RECORD_SIZE)
    struct.pack_into("<H", record, 2, marker)
    for block, (offset, matrix) in enumerate(
        ((mag_offset, mag_matrix), (accel_offset, accel_matrix), (gyro_offset, gyro_matrix))
    ):
        struct.pack_into("<3f", record, 128 * block + 32, *offset)
        struct.pack_into("<9f", record, 128 * block + 44, *matrix)
    return bytes(record)
