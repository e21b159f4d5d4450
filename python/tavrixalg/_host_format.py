# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The host's formats as include/tavrixalg.h states them, in one place for
the binding: record sizes, the calibration marker, the channel codes and the
fixed-point scales. The header's macros are in no library a program can ask,
so the record-by-record API (which needs only the classic library) carries
them here, and a test checks every one against the header."""

RAW_RECORD_SIZE = 20
CONFIG_SIZE = 20
RESULT_SIZE = 36
CAL_RECORD_SIZE = 336
CAL_MARKER = 0xE3C1

# Channel values are 14-bit codes over 5 V; format 1 knows a channel at the
# highest code as faulty.
CHANNEL_CODE_STEPS = 16384
CHANNEL_FAULT_CODE = CHANNEL_CODE_STEPS - 1
CHANNEL_FULL_SCALE_VOLTS = 5.0

# The library's pi: the printed digits, not math.pi.
PI_AS_PRINTED = 3.1415926
# Result angles count 32767 per PI_AS_PRINTED rad, matrix elements and
# quaternion components 32767 per unit.
OUTPUT_ANGLE_SCALE = 32767 / PI_AS_PRINTED
OUTPUT_UNIT_SCALE = 32767.0
# Frame angles count 32768 units per PI_AS_PRINTED rad.
CONFIG_ANGLE_UNITS_PER_HALF_TURN = 32768
