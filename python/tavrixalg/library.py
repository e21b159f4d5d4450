# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The library and its four units."""

import ctypes
import operator
import threading
from dataclasses import replace

from ._arguments import exact_bytes as _exact_bytes
from ._loader import find_library, open_library, opened_once
from .config import CONFIG_SIZE, FLAG_FLOAT_OUTPUT, UnitConfig, checked_settings
from .errors import NotCalibratedError, error_for_code
from .records import CAL_RECORD_SIZE, RAW_RECORD_SIZE
from .results import RESULT_SIZE, decode_result

MAX_UNITS = 4
_OK = 1


def _unit_index(index):
    """The index as an int in 0..3; checked here, since ctypes would cut a
    large one to 32 bits and reach another unit."""
    if isinstance(index, bool):
        raise TypeError("a unit index must be an integer, not bool")
    try:
        index = operator.index(index)
    except TypeError:
        raise TypeError(f"a unit index must be an integer, not {type(index).__name__}") from None
    if not 0 <= index < MAX_UNITS:
        raise IndexError(f"unit index {index} is outside 0..{MAX_UNITS - 1}")
    return index


class Unit:
    """One of the library's four units. Obtain it as ``Library().units[i]``;
    ``Unit(library, i)`` gives the same object, since a unit's state and the
    output form the binding remembers for it exist once."""

    def __new__(cls, library, index):
        index = _unit_index(index)
        units = getattr(library, "units", None)
        if units is not None:
            return units[index]
        return super().__new__(cls)

    def __init__(self, library, index):
        if getattr(self, "_library", None) is not None:
            return  # the library's own unit, already set up
        self._library = library
        self._lib = library._lib
        self.index = _unit_index(index)
        # The output form is remembered rather than read back before every
        # result, because reading the block clears its error code.
        self._output_mode = None
        self._float_output = False

    def __repr__(self):
        return f"<tavrixalg.Unit {self.index}>"

    def _remember(self, config):
        self._output_mode = config.output_mode_code
        self._float_output = config.float_output

    def calibrate(self, record):
        """Loads a 336-byte calibration record, writes the default
        configuration and restarts the unit. Raises CalibrationMarkerError
        (code 131) for a wrong marker; the record is loaded all the same."""
        record = _exact_bytes(record, CAL_RECORD_SIZE, "a calibration record")
        with self._library._lock:
            answer = self._lib._tavrixalgorithm_caldata(self.index, record)
            config = self._read_config()
        if answer != _OK:
            raise error_for_code(config.error_code or 131)

    def _read_config(self):
        block = ctypes.create_string_buffer(CONFIG_SIZE)
        self._lib._tavrixalgorithm_getconfig(self.index, block)
        config = UnitConfig.from_bytes(block.raw)
        self._remember(config)
        return config

    def config(self):
        """The unit's configuration block, decoded. Reading it clears the
        block's error code, as the library does."""
        with self._library._lock:
            return self._read_config()

    def configure(self, **settings):
        """Changes the named settings and keeps the others: gyro_x, gyro_y,
        zero_at_start, float_output, no_hold (booleans), output_mode
        ("angles", "matrix" or "quaternion"), smoothing_level (0 to 10),
        reference_angles and alignment_angles (azimuth, elevation, roll in
        radians). A configuration without zero_at_start restarts the unit.
        Raises BadOutputModeError (129) or BadSmoothingLevelError (130) when
        the library refuses a value, NotCalibratedError on a unit that was
        never given a calibration record."""
        changes = checked_settings(settings)
        with self._library._lock:
            current = self._read_config()
            # Only a calibration load writes the tag; a block without it
            # holds no output mode the library would take.
            if current.config_tag == 0:
                raise NotCalibratedError(self.index)
            block = replace(current, **changes).to_bytes()
            answer = self._lib._tavrixalgorithm_setconfig(self.index, block)
            self._read_config()
        if answer != _OK:
            raise error_for_code(answer)

    def compute(self, raw_record):
        """Hands over one 20-byte raw record. Returns the decoded result
        (Angles, Matrix or Quaternion, per the current configuration) once the
        unit is running, else None. A unit that was never given a calibration
        record has no output mode and also answers None."""
        raw = _exact_bytes(raw_record, RAW_RECORD_SIZE, "a raw record")
        result = ctypes.create_string_buffer(RESULT_SIZE)
        with self._library._lock:
            if self._output_mode is None:
                self._read_config()
            answer = self._lib._tavrixalgorithm_compute(self.index, raw, result)
        if answer != _OK:
            return None
        return decode_result(result.raw, self._output_mode, self._float_output)

    def reset(self):
        """Restarts the unit's start-up; calibration and configuration stay."""
        with self._library._lock:
            self._lib._tavrixalgorithm_reset(self.index)


class Library:
    """The TavrixAlg shared library. Its state is process-wide: every Library
    opened on the same file is the same object, with the same four units,
    whatever name reaches the file (a link, the SONAME, another spelling).
    `path` defaults to TAVRIXALG_LIBRARY, else the library beside the package."""

    _opened = {}
    _opened_lock = threading.Lock()

    def __new__(cls, path=None):
        return opened_once(cls._opened, cls._opened_lock, find_library(path), cls._open)

    @classmethod
    def _open(cls, path):
        library = super().__new__(cls)
        library.path = path
        library._lib = open_library(path)
        # The library keeps one current unit for all units: calls must not
        # overlap, so the binding serialises them.
        library._lock = threading.RLock()
        library.units = tuple(Unit(library, i) for i in range(MAX_UNITS))
        return library

    def __repr__(self):
        return f"<tavrixalg.Library {self.path!r}>"

    def version(self):
        """The library's version text, e.g. "1.02"."""
        buffer = ctypes.create_string_buffer(8)
        with self._lock:
            self._lib._tavrixGetDllVersion(buffer)
        return buffer.value.decode("ascii")
