# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Python binding of TavrixAlg: orientation of a small sensor unit from its
raw sample records, through the library's six C functions (ctypes, standard
library only).

    import tavrixalg
    lib = tavrixalg.Library()          # TAVRIXALG_LIBRARY, or beside the package
    unit = lib.units[0]
    unit.calibrate(open("unit.cal", "rb").read())
    unit.configure(zero_at_start=False, output_mode="quaternion")
    for raw in records:                # 20-byte raw records
        result = unit.compute(raw)     # None until the unit is running

The two-gyro Kalman estimator offers the same calls: KalmanLibrary().units[i]
(see tavrixalg.kalman).

A whole recording in, numpy arrays out (numpy needed for these two only):

    rows, summary = tavrixalg.replay("walk.raw", "unit.cal", estimator="kalman", offline=True)
    channels = tavrixalg.decode("walk.raw")

(see tavrixalg.arrays).
"""

from ._version import __version__
from .arrays import Decoded, Replay, ReplayError, ReplaySummary, decode, replay

from .config import UnitConfig
from .errors import (
    BadOutputModeError,
    BadSmoothingLevelError,
    CalibrationMarkerError,
    LibraryNotFoundError,
    NotCalibratedError,
    TavrixError,
    UnusableCalibrationError,
)
from .kalman import KalmanEstimate, KalmanLibrary, KalmanUnit
from .library import MAX_UNITS, Library, Unit
from .results import Angles, Matrix, Quaternion

__all__ = [
    "__version__",
    "Angles",
    "Decoded",
    "Replay",
    "ReplayError",
    "ReplaySummary",
    "decode",
    "replay",
    "BadOutputModeError",
    "BadSmoothingLevelError",
    "CalibrationMarkerError",
    "Library",
    "KalmanEstimate",
    "KalmanLibrary",
    "KalmanUnit",
    "LibraryNotFoundError",
    "MAX_UNITS",
    "Matrix",
    "NotCalibratedError",
    "Quaternion",
    "TavrixError",
    "UnusableCalibrationError",
    "Unit",
    "UnitConfig",
]
