# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The 20-byte configuration block, decoded into named settings."""

import math
import struct
from dataclasses import dataclass

from ._host_format import CONFIG_ANGLE_UNITS_PER_HALF_TURN, CONFIG_SIZE, PI_AS_PRINTED

_LAYOUT = struct.Struct("<BBHBBBB3h3h")

STATUS_RUNNING = 0x40
FLAG_GYRO_X = 0x01
FLAG_GYRO_Y = 0x02
FLAG_ZERO_AT_START = 0x04
FLAG_FLOAT_OUTPUT = 0x08
FLAG_NO_HOLD = 0x10
# setconfig takes the two gyro flags only with this value in bits 5..7.
GYRO_WRITE_PATTERN = 5

OUTPUT_MODES = {"angles": 1, "matrix": 2, "quaternion": 3}
OUTPUT_MODE_NAMES = {code: name for name, code in OUTPUT_MODES.items()}

# Frame angles count 32768 units per half-turn, the half-turn taken as
# PI_AS_PRINTED rad; the library rounds the unit to a 32-bit float.
ANGLE_UNIT = struct.unpack("<f", struct.pack("<f", PI_AS_PRINTED / CONFIG_ANGLE_UNITS_PER_HALF_TURN))[0]

_FLAGS = {
    "gyro_x": FLAG_GYRO_X,
    "gyro_y": FLAG_GYRO_Y,
    "zero_at_start": FLAG_ZERO_AT_START,
    "float_output": FLAG_FLOAT_OUTPUT,
    "no_hold": FLAG_NO_HOLD,
}


def _as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def angle_to_units(radians):
    """A frame angle in radians as configuration units, wrapped into one turn
    (-32768..32767)."""
    if not math.isfinite(radians):
        raise ValueError(f"frame angle {radians!r} is not finite")
    units = round(radians / ANGLE_UNIT)
    return (units + 32768) % 65536 - 32768


def units_to_angle(units):
    """Configuration units in radians, as the library reads them."""
    return _as_float32(units * ANGLE_UNIT)


@dataclass(frozen=True)
class UnitConfig:
    """A unit's configuration block. Angles are radians; `output_mode` is
    "angles", "matrix" or "quaternion" (or the raw number if it is none of
    these, as in a unit never given a calibration record)."""

    status_running: bool = False
    config_tag: int = 0
    config_version: int = 0
    error_code: int = 0
    gyro_x: bool = False
    gyro_y: bool = False
    zero_at_start: bool = False
    float_output: bool = False
    no_hold: bool = False
    output_mode: object = 0
    smoothing_level: int = 0
    reference_angles: tuple = (0.0, 0.0, 0.0)
    alignment_angles: tuple = (0.0, 0.0, 0.0)

    @property
    def output_mode_code(self):
        if isinstance(self.output_mode, str):
            return OUTPUT_MODES[self.output_mode]
        return self.output_mode

    @classmethod
    def from_bytes(cls, block):
        (status, tag, version, error, flags, mode, smoothing, *angles) = _LAYOUT.unpack(bytes(block))
        return cls(
            status_running=bool(status & STATUS_RUNNING),
            config_tag=tag,
            config_version=version,
            error_code=error,
            output_mode=OUTPUT_MODE_NAMES.get(mode, mode),
            smoothing_level=smoothing,
            reference_angles=tuple(units_to_angle(u) for u in angles[:3]),
            alignment_angles=tuple(units_to_angle(u) for u in angles[3:]),
            **{name: bool(flags & bit) for name, bit in _FLAGS.items()},
        )

    def to_bytes(self):
        """The block for setconfig, with the gyro write pattern so that the
        gyro flags are taken."""
        flags = GYRO_WRITE_PATTERN << 5
        for name, bit in _FLAGS.items():
            if getattr(self, name):
                flags |= bit
        return _LAYOUT.pack(
            0,
            0,
            0,
            0,
            flags,
            self.output_mode_code,
            self.smoothing_level,
            *(angle_to_units(a) for a in self.reference_angles),
            *(angle_to_units(a) for a in self.alignment_angles),
        )


SETTINGS = tuple(_FLAGS) + ("output_mode", "smoothing_level", "reference_angles", "alignment_angles")


def checked_settings(settings):
    """Validates the named settings given to configure(); values the library
    itself judges (an output mode number, a smoothing level up to 255) pass
    through so that its codes reach the caller."""
    unknown = set(settings) - set(SETTINGS)
    if unknown:
        raise TypeError(f"unknown setting(s): {', '.join(sorted(unknown))}; known: {', '.join(SETTINGS)}")
    checked = dict(settings)
    for name in _FLAGS:
        if name in checked and not isinstance(checked[name], bool):
            raise TypeError(f"{name} must be True or False, not {checked[name]!r}")
    if "output_mode" in checked:
        mode = checked["output_mode"]
        if isinstance(mode, str):
            if mode not in OUTPUT_MODES:
                raise ValueError(f"output_mode must be one of {', '.join(OUTPUT_MODES)}, not {mode!r}")
        elif not isinstance(mode, int) or isinstance(mode, bool):
            raise TypeError(f"output_mode must be a name or a byte, not {mode!r}")
        elif not 0 <= mode <= 255:
            raise ValueError(f"output_mode must be a name or a byte, not {mode!r}")
    if "smoothing_level" in checked:
        level = checked["smoothing_level"]
        if not isinstance(level, int) or isinstance(level, bool):
            raise TypeError(f"smoothing_level must be an integer 0 to 10, not {level!r}")
        if not 0 <= level <= 255:
            raise ValueError(f"smoothing_level must be an integer 0 to 10, not {level!r}")
    for name in ("reference_angles", "alignment_angles"):
        if name in checked:
            value = checked[name]
            if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
                raise TypeError(f"{name} takes three angles (azimuth, elevation, roll) in radians, not {value!r}")
            if not all(isinstance(a, (int, float)) and not isinstance(a, bool) for a in value):
                raise TypeError(f"{name} takes three numbers, not {value!r}")
            angles = tuple(float(a) for a in value)
            if len(angles) != 3:
                raise ValueError(f"{name} takes three angles (azimuth, elevation, roll) in radians")
            for a in angles:
                angle_to_units(a)
            checked[name] = angles
    return checked
