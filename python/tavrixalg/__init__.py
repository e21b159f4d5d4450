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
"""

from .config import UnitConfig
from .errors import (
    BadOutputModeError,
    BadSmoothingLevelError,
    CalibrationMarkerError,
    LibraryNotFoundError,
    TavrixError,
    UnusableCalibrationError,
)
from .kalman import KalmanEstimate, KalmanLibrary, KalmanUnit
from .library import MAX_UNITS, Library, Unit
from .results import Angles, Matrix, Quaternion

__all__ = [
    "Angles",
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
    "Quaternion",
    "TavrixError",
    "UnusableCalibrationError",
    "Unit",
    "UnitConfig",
]
