# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The two-gyro Kalman estimator (libtavrixalg_kalman) with the same calls as
a unit of the classic library:

    import tavrixalg
    unit = tavrixalg.KalmanLibrary().units[0]   # TAVRIXALG_KALMAN_LIBRARY, or beside the package
    unit.calibrate(open("unit.cal", "rb").read())
    unit.configure(output_mode="quaternion", mag_lag=0)
    for raw in records:
        result = unit.compute(raw)               # None until the first good record
        estimate = unit.last_estimate            # biases, rate x, uncertainty, flags

Results are in the field frame (z up, x along the horizontal magnetic field)
in the classic library's conventions: Angles, the field-to-sensor Matrix, or
its Quaternion.
"""

import ctypes
import os
import sys
import threading
from typing import NamedTuple

from ._arguments import exact_bytes as _exact_bytes
from ._loader import find_companion, opened_once
from .errors import CALIBRATION_MARKER, KALMAN_BAD_CALIBRATION, error_for_code
from .records import CAL_RECORD_SIZE, RAW_RECORD_SIZE
from .results import Angles, Matrix, Quaternion

ENVIRONMENT_VARIABLE = "TAVRIXALG_KALMAN_LIBRARY"
MAX_UNITS = 4
MAX_MAG_LAG = 4
BAD_CONFIG = 133
OUTPUT_MODES = ("angles", "matrix", "quaternion")

# Bits of KalmanEstimate.flags.
INPUT_BAD = 0x01
RESTARTED = 0x02
REFERENCE_FIXED = 0x04
MAG_USED = 0x08
GRAVITY_USED = 0x10

if sys.platform == "win32":
    _NAMES = ("TavrixAlgKalman.dll", "libtavrixalg_kalman.dll")
elif sys.platform == "darwin":
    _NAMES = ("libtavrixalg_kalman.dylib",)
else:
    _NAMES = ("libtavrixalg_kalman.so",)


class _Result(ctypes.Structure):
    _fields_ = [
        ("quaternion", ctypes.c_float * 4),
        ("azimuth", ctypes.c_float),
        ("elevation", ctypes.c_float),
        ("roll", ctypes.c_float),
        ("rate_x", ctypes.c_float),
        ("gyro_bias_y", ctypes.c_float),
        ("gyro_bias_z", ctypes.c_float),
        ("uncertainty", ctypes.c_float),
        ("flags", ctypes.c_uint32),
    ]


class _Config(ctypes.Structure):
    _fields_ = [("mag_lag", ctypes.c_int32)]


class KalmanEstimate(NamedTuple):
    """Everything one result carries. The quaternion (w, x, y, z) turns sensor
    coordinates into field coordinates; angles in radians; rates in rad/s;
    the uncertainty is the 1-sigma total orientation error in radians."""

    quaternion: tuple
    angles: Angles
    rate_x: float
    gyro_bias_y: float
    gyro_bias_z: float
    uncertainty: float
    flags: int


def find_kalman_library(path=None):
    """`path`, else TAVRIXALG_KALMAN_LIBRARY, else the library in the
    package's folder, the folder above it, beside TAVRIXALG_LIBRARY, or in a
    source checkout's dev build."""
    return find_companion(path, ENVIRONMENT_VARIABLE, _NAMES, "TavrixAlg Kalman library", os.path.join("src", "kalman"))


def _open(path):
    lib = ctypes.CDLL(path)
    c_int, c_void_p = ctypes.c_int, ctypes.c_void_p
    for name, argtypes in {
        "tavrix_kalman_caldata": [c_int, c_void_p],
        "tavrix_kalman_compute": [c_int, c_void_p, ctypes.POINTER(_Result)],
        "tavrix_kalman_reset": [c_int],
        "tavrix_kalman_setconfig": [c_int, ctypes.POINTER(_Config)],
        "tavrix_kalman_getconfig": [c_int, ctypes.POINTER(_Config)],
        "tavrix_kalman_state_size": [],
    }.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = c_int
    return lib


def _field_to_sensor(q):
    """The field-to-sensor matrix of a sensor-to-field quaternion (its transpose)."""
    w, x, y, z = q
    r = (
        (w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)),
        (2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)),
        (2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z),
    )
    return Matrix(tuple(tuple(r[c][row] for c in range(3)) for row in range(3)))


class KalmanUnit:
    """One of the estimator's four units: calibrate, configure, compute, reset."""

    def __init__(self, library, index):
        self._library = library
        self._lib = library._lib
        self.index = index
        self.output_mode = "angles"
        self.last_estimate = None

    def __repr__(self):
        return f"<tavrixalg.KalmanUnit {self.index}>"

    def calibrate(self, record):
        """Loads a 336-byte calibration record and restarts the unit. Raises
        CalibrationMarkerError for a wrong marker (the record is loaded all the
        same), UnusableCalibrationError for values that cannot work (a value
        that is not finite, a zero or huge gain: nothing is loaded)."""
        record = _exact_bytes(record, CAL_RECORD_SIZE, "a calibration record")
        with self._library._lock:
            answer = self._lib.tavrix_kalman_caldata(self.index, record)
            if answer != KALMAN_BAD_CALIBRATION:
                self.last_estimate = None
        if answer == KALMAN_BAD_CALIBRATION:
            raise error_for_code(KALMAN_BAD_CALIBRATION)
        if answer != 1:
            raise error_for_code(CALIBRATION_MARKER)

    def configure(self, output_mode=None, mag_lag=None, **settings):
        """The output form ("angles", "matrix" or "quaternion") and the
        magnetometer's lag behind the gyros in records (0 to 4; 0 for this
        unit, whose channels are sampled together). The classic settings
        (gyros, smoothing, frames, hold) do not apply to it and are refused."""
        if settings:
            raise ValueError("the Kalman estimator has no setting " + ", ".join(sorted(settings)))
        if mag_lag is not None:
            if isinstance(mag_lag, bool) or not isinstance(mag_lag, int):
                raise TypeError(f"mag_lag must be an int, not {type(mag_lag).__name__}")
            if not 0 <= mag_lag <= MAX_MAG_LAG:
                raise ValueError(f"mag_lag must be 0 to {MAX_MAG_LAG}, not {mag_lag}")
        if output_mode is not None:
            if output_mode not in OUTPUT_MODES:
                raise ValueError(f"output_mode must be one of {OUTPUT_MODES}, not {output_mode!r}")
        if mag_lag is not None:
            with self._library._lock:
                answer = self._lib.tavrix_kalman_setconfig(self.index, ctypes.byref(_Config(mag_lag)))
            if answer != 1:
                raise ValueError(f"the estimator refused mag_lag {mag_lag} (code {answer})")
        if output_mode is not None:
            self.output_mode = output_mode

    @property
    def mag_lag(self):
        """The magnetometer's lag behind the gyros in records."""
        config = _Config()
        with self._library._lock:
            self._lib.tavrix_kalman_getconfig(self.index, ctypes.byref(config))
        return config.mag_lag

    def compute(self, raw_record):
        """Hands over one 20-byte raw record. Returns Angles, Matrix or
        Quaternion (as configured) once the filter runs, else None; the whole
        estimate is then in last_estimate."""
        raw = _exact_bytes(raw_record, RAW_RECORD_SIZE, "a raw record")
        result = _Result()
        with self._library._lock:
            answer = self._lib.tavrix_kalman_compute(self.index, raw, ctypes.byref(result))
        if answer != 1:
            return None
        q = tuple(result.quaternion)
        angles = Angles(result.azimuth, result.elevation, result.roll)
        self.last_estimate = KalmanEstimate(q, angles, result.rate_x, result.gyro_bias_y, result.gyro_bias_z,
                                            result.uncertainty, result.flags)
        if self.output_mode == "angles":
            return angles
        if self.output_mode == "matrix":
            return _field_to_sensor(q)
        sign = -1.0 if q[0] < 0 else 1.0
        return Quaternion(sign * q[0], -sign * q[1], -sign * q[2], -sign * q[3])

    def reset(self):
        """Forgets the orientation; the next good record starts the filter afresh."""
        with self._library._lock:
            self._lib.tavrix_kalman_reset(self.index)
            self.last_estimate = None


class KalmanLibrary:
    """The Kalman estimator's shared library; process-wide like Library."""

    _opened = {}
    _opened_lock = threading.Lock()

    def __new__(cls, path=None):
        return opened_once(cls._opened, cls._opened_lock, find_kalman_library(path), cls._open)

    @classmethod
    def _open(cls, path):
        library = super().__new__(cls)
        library.path = path
        library._lib = _open(path)
        library._lock = threading.RLock()
        library.units = tuple(KalmanUnit(library, i) for i in range(MAX_UNITS))
        return library

    def __repr__(self):
        return f"<tavrixalg.KalmanLibrary {self.path!r}>"

    def state_size(self):
        """Bytes of static memory one unit takes."""
        return self._lib.tavrix_kalman_state_size()

