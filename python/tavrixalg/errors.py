"""Exceptions carrying the library's result codes."""

BAD_OUTPUT_MODE = 129
BAD_SMOOTHING_LEVEL = 130
CALIBRATION_MARKER = 131
KALMAN_BAD_CALIBRATION = 132


class TavrixError(Exception):
    """A request the library refused; ``code`` is the library's result code."""

    def __init__(self, code, message):
        super().__init__(f"{message} (code {code})")
        self.code = code


class BadOutputModeError(TavrixError):
    """setconfig refused the output mode (code 129); nothing was stored."""


class BadSmoothingLevelError(TavrixError):
    """setconfig refused the smoothing level (code 130).

    The library has already stored the new output mode; nothing else changed.
    """


class CalibrationMarkerError(TavrixError):
    """The calibration record's marker is not 0xE3C1 (code 131).

    The library loads such a record all the same: the unit has the new
    calibration and default configuration and starts up with them. Catch this
    to go on with it.
    """


class UnusableCalibrationError(TavrixError):
    """The Kalman estimator refused a calibration record (code 132): a value it
    uses is not finite, or a matrix or gain is zero or far out of range. Nothing
    was loaded; the unit keeps the calibration it had."""


class LibraryNotFoundError(OSError):
    """The shared library was neither named by TAVRIXALG_LIBRARY nor found
    beside the package."""


_BY_CODE = {
    BAD_OUTPUT_MODE: (BadOutputModeError, "output mode refused"),
    BAD_SMOOTHING_LEVEL: (BadSmoothingLevelError, "smoothing level refused"),
    CALIBRATION_MARKER: (CalibrationMarkerError, "calibration marker is not 0xE3C1"),
    KALMAN_BAD_CALIBRATION: (UnusableCalibrationError, "calibration values cannot work"),
}


def error_for_code(code):
    """The exception for a result code of the library."""
    cls, message = _BY_CODE.get(code, (TavrixError, "request refused"))
    return cls(code, message)
