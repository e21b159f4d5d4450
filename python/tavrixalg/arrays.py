# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Whole recordings in, numpy arrays out (libtavrixalg_replay): the same
rows, checks and summary as `tavrix replay`, computed in the library with the
GIL released, into arrays the size of the output.

    import tavrixalg
    rows, summary = tavrixalg.replay("walk.raw", "unit.cal", estimator="kalman", offline=True)
    rows["azimuth_deg"], rows["uncertainty_deg"], summary.text
    raw = tavrixalg.decode("walk.raw")
    raw.volts[:, 7]                     # accelerometer z of every record

numpy is imported by these calls only; the record-by-record API needs none.
"""

import ctypes
import os
import sys
import threading
from typing import TYPE_CHECKING, Any, NamedTuple, Tuple, Union

from ._loader import find_companion, opened_once
from .errors import TavrixError

if TYPE_CHECKING:  # pragma: no cover
    import numpy

ENVIRONMENT_VARIABLE = "TAVRIXALG_REPLAY_LIBRARY"
_NAMES = ("libtavrixalg_replay.dylib",) if sys.platform == "darwin" else ("libtavrixalg_replay.so",)

PathOrBytes = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, "numpy.ndarray"]

# What replay's checks make of a record (Decoded.verdicts).
RECORD_GOOD = 0
RECORD_FAULT = 1  # a fault on a channel the library uses: dropped
RECORD_COUNTER_STILL = 2  # its counter equals the record before it: dropped once running
RECORD_UNKNOWN_FORMAT = 3  # neither format: nothing decoded

# Python names of the tool's on/off option pairs: the option for True, the one for False.
_FLAG_PAIRS = {
    "zero_at_start": ("zero-at-start", "no-zero-at-start"),
    "no_zero_at_start": ("no-zero-at-start", "zero-at-start"),
    "float": ("float", "fixed"),
    "fixed": ("fixed", "float"),
    "hold": ("hold", "no-hold"),
    "no_hold": ("no-hold", "hold"),
}
# The record-by-record API's name for an option of the tool.
_ALIASES = {"smoothing_level": "smoothing"}


class ReplayError(TavrixError):
    """A recording, calibration or setting `tavrix replay` would refuse, with
    the tool's own message; ``code`` is the tool's exit code (1: the input,
    2: a setting)."""

    def __init__(self, code: int, message: str) -> None:  # pylint: disable=super-init-not-called
        Exception.__init__(self, message)
        self.code = code


class ReplaySummary(NamedTuple):
    """What replay counted: records read, dropped as bad or for the counter,
    results, records before the first, non-finite results; the Kalman
    estimator's restarts (forward and backward for an offline run); and the
    tool's summary line."""

    read: int
    results: int
    start_up: int
    dropped_bad: int
    dropped_counter: int
    non_finite_results: int
    forward_restarts: int
    backward_restarts: int
    text: str


class Replay(NamedTuple):
    """A structured array with the replay CSV's columns as fields (index,
    time_s, answer, the result in the CSV's units with NaN while answer is 0,
    uncertainty_deg for the Kalman estimator), and the summary."""

    rows: "numpy.ndarray"
    summary: ReplaySummary


class Decoded(NamedTuple):
    """A recording's records as arrays, one entry per record: volts (N x 8,
    channel order: magnetometer x y z, accelerometer y x, gyro y x,
    accelerometer z; NaN for a record of neither format), the sample
    counters, the formats (0, 1, -1 for neither), the channel fault bits, and
    replay's verdict on each record (RECORD_GOOD, RECORD_FAULT,
    RECORD_COUNTER_STILL, RECORD_UNKNOWN_FORMAT)."""

    volts: "numpy.ndarray"
    counters: "numpy.ndarray"
    formats: "numpy.ndarray"
    faults: "numpy.ndarray"
    verdicts: "numpy.ndarray"


class _Input(ctypes.Structure):
    _fields_ = [
        ("recording_path", ctypes.c_char_p),
        ("recording", ctypes.c_void_p),
        ("recording_size", ctypes.c_uint64),
        ("calibration_path", ctypes.c_char_p),
        ("calibration", ctypes.c_void_p),
        ("calibration_size", ctypes.c_uint64),
        ("option_names", ctypes.POINTER(ctypes.c_char_p)),
        ("option_values", ctypes.POINTER(ctypes.c_char_p)),
        ("option_count", ctypes.c_int32),
    ]


class _Plan(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint64), ("columns", ctypes.c_char * 256)]


class _Rows(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("capacity", ctypes.c_uint64), ("stride", ctypes.c_uint64)] + [
        (name, ctypes.c_int64) for name in ("index", "time", "answer", "values", "uncertainty")
    ]


class _Summary(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint64) for name in ReplaySummary._fields[:6]] + [
        ("forward_restarts", ctypes.c_int64),
        ("backward_restarts", ctypes.c_int64),
        ("text", ctypes.c_char * 512),
    ]


class _Decoded(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in Decoded._fields] + [("capacity", ctypes.c_uint64)]


_MESSAGE_SIZE = 1024
_opened: dict = {}
_opened_lock = threading.Lock()


def find_replay_library(path: "Union[str, os.PathLike[str], None]" = None) -> str:
    """`path`, else TAVRIXALG_REPLAY_LIBRARY, else the library in the
    package's folder, the folder above it, beside TAVRIXALG_LIBRARY, or in a
    source checkout's dev build."""
    return find_companion(path, ENVIRONMENT_VARIABLE, _NAMES, "TavrixAlg replay library", "tools")


def _open(path: str) -> ctypes.CDLL:
    lib = ctypes.CDLL(path)
    message = [ctypes.c_char_p, ctypes.c_size_t]
    for name, argtypes in {
        "tavrix_replay_plan_rows": [ctypes.POINTER(_Input), ctypes.POINTER(_Plan)],
        "tavrix_replay_run": [ctypes.POINTER(_Input), ctypes.POINTER(_Rows), ctypes.POINTER(_Summary)],
        "tavrix_replay_decode": [ctypes.POINTER(_Input), ctypes.POINTER(_Decoded), ctypes.POINTER(ctypes.c_uint64)],
    }.items():
        function = getattr(lib, name)
        function.argtypes = argtypes + message
        function.restype = ctypes.c_int
    return lib


def _library() -> ctypes.CDLL:
    return opened_once(_opened, _opened_lock, find_replay_library(), _open)


def _call(function: Any, *arguments: Any) -> None:
    """Runs a library call (ctypes lets go of the GIL meanwhile); its message as ReplayError."""
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = function(*arguments, message, _MESSAGE_SIZE)
    if code != 0:
        raise ReplayError(code, message.value.decode("utf-8", "replace"))


def _set_source(fields: dict, what: str, source: Any, keep: list) -> None:
    """A path goes as its name, bytes in memory as a pointer to them (no copy
    unless a numpy array is not contiguous)."""
    import numpy  # pylint: disable=import-outside-toplevel

    if isinstance(source, (str, os.PathLike)):
        fields[f"{what}_path"] = os.fsencode(source)
        return
    if isinstance(source, numpy.ndarray):
        if source.dtype != numpy.uint8:
            raise TypeError(f"a {what} as a numpy array must have dtype uint8, not {source.dtype}")
        data = numpy.ascontiguousarray(source).reshape(-1)
    elif isinstance(source, (bytes, bytearray, memoryview)):
        with memoryview(source) as view:
            if not view.contiguous:
                raise TypeError(f"the {what} bytes must be contiguous")
        data = numpy.frombuffer(source, dtype=numpy.uint8)
    else:
        raise TypeError(
            f"the {what} must be a path, bytes or a numpy uint8 array, not {type(source).__name__}"
        )
    keep.append(data)
    fields[what] = data.ctypes.data if data.size else None
    fields[f"{what}_size"] = data.size


def _option_value(name: str, value: Any) -> "Tuple[str, str] | None":
    if name in _FLAG_PAIRS and isinstance(value, bool):
        return _FLAG_PAIRS[name][0 if value else 1], ""
    option = _ALIASES.get(name, name).replace("_", "-")
    if isinstance(value, bool):
        return (option, "") if value else None
    if isinstance(value, (tuple, list)):
        return option, ",".join(repr(float(v)) for v in value)
    if isinstance(value, (int, float, str)):
        return option, str(value)
    raise TypeError(f"setting {name} takes a number, text, a flag or three angles, not {type(value).__name__}")


def _input(recording: Any, calibration: Any, options: "list[Tuple[str, str]]", keep: list) -> _Input:
    fields: dict = {}
    _set_source(fields, "recording", recording, keep)
    if calibration is not None:
        _set_source(fields, "calibration", calibration, keep)
    names = (ctypes.c_char_p * len(options))(*[n.encode() for n, _ in options])
    values = (ctypes.c_char_p * len(options))(*[v.encode() for _, v in options])
    keep += [names, values]
    return _Input(option_names=names, option_values=values, option_count=len(options), **fields)


def replay(
    recording: PathOrBytes,
    calibration: "Union[str, os.PathLike[str], bytes, bytearray, memoryview]",
    *,
    estimator: str = "classic",
    offline: bool = False,
    **settings: Any,
) -> Replay:
    """Replays a whole recording as `tavrix replay` does and returns its rows
    as a numpy structured array with the CSV's columns, and the summary.

    recording: a path, or the 20-byte raw records as bytes or a numpy uint8
    array. calibration: a path, or the 336-byte calibration record.
    estimator: "classic" or "kalman"; offline=True runs the Kalman estimator
    forward and backward over the whole recording. settings: the tool's
    options by name with underscores, e.g. output_mode="quaternion",
    smoothing_level=5 (or smoothing=5), zero_at_start=False, hold=True,
    gyro="x", fixed=True, reference=(az, el, roll), mag_lag=2. The Kalman
    estimator's rows carry uncertainty_deg.

    Raises ReplayError with the tool's message for input or settings it
    refuses, TypeError for an argument of the wrong kind.
    """
    import numpy  # pylint: disable=import-outside-toplevel

    if not isinstance(estimator, str):
        raise TypeError(f"estimator must be 'classic' or 'kalman', not {type(estimator).__name__}")
    if calibration is None:
        raise TypeError("the calibration must be a path or 336 bytes, not None")
    options = [("estimator", estimator)]
    if offline:
        options.append(("offline", ""))
    if estimator == "kalman" and "with_uncertainty" not in settings:
        options.append(("with-uncertainty", ""))
    options += [o for o in (_option_value(n, v) for n, v in settings.items()) if o is not None]
    keep: list = []
    given = _input(recording, calibration, options, keep)
    lib = _library()
    plan = _Plan()
    _call(lib.tavrix_replay_plan_rows, ctypes.byref(given), ctypes.byref(plan))
    columns = plan.columns.decode().split(",")
    kinds = {"index": numpy.int64, "time_s": numpy.float64, "answer": numpy.int8}
    dtype = numpy.dtype([(name, kinds.get(name, numpy.float64)) for name in columns])
    rows = numpy.empty(plan.rows, dtype=dtype)
    values = columns[3:-1] if columns[-1] == "uncertainty_deg" else columns[3:]
    offset = {name: dtype.fields[name][1] for name in columns}
    layout = _Rows(
        base=rows.ctypes.data if rows.size else None,
        capacity=rows.size,
        stride=dtype.itemsize,
        index=offset["index"],
        time=offset["time_s"],
        answer=offset["answer"],
        values=offset[values[0]] if values else -1,
        uncertainty=offset.get("uncertainty_deg", -1),
    )
    summary = _Summary()
    _call(lib.tavrix_replay_run, ctypes.byref(given), ctypes.byref(layout), ctypes.byref(summary))
    counts = [int(getattr(summary, name)) for name in ReplaySummary._fields[:-1]]
    # A recording that starts mid-record is framed: a row for each record read.
    return Replay(rows[: summary.read], ReplaySummary(*counts, text=summary.text.decode()))


def decode(recording: PathOrBytes) -> Decoded:
    """The records of a recording (a path, bytes or a numpy uint8 array) as
    arrays: volts, sample counters, formats, channel faults and replay's
    verdict on each. Raises ReplayError with the tool's message for a cut
    record or a file that cannot be read."""
    import numpy  # pylint: disable=import-outside-toplevel

    keep: list = []
    given = _input(recording, None, [], keep)
    lib = _library()
    plan = _Plan()
    _call(lib.tavrix_replay_plan_rows, ctypes.byref(given), ctypes.byref(plan))
    n = plan.rows
    arrays = Decoded(
        volts=numpy.empty((n, 8), dtype=numpy.float32),
        counters=numpy.empty(n, dtype=numpy.uint8),
        formats=numpy.empty(n, dtype=numpy.int8),
        faults=numpy.empty(n, dtype=numpy.uint8),
        verdicts=numpy.empty(n, dtype=numpy.uint8),
    )
    pointers = {name: (array.ctypes.data if n else None) for name, array in zip(Decoded._fields, arrays)}
    out = _Decoded(capacity=n, **pointers)
    count = ctypes.c_uint64()
    _call(lib.tavrix_replay_decode, ctypes.byref(given), ctypes.byref(out), ctypes.byref(count))
    return Decoded(*(array[: count.value] for array in arrays))
