#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""An hour's recording three ways, side by side in one run: `tavrix replay`
writing its CSV, tavrixalg.replay into arrays, and the binding's
record-by-record loop; for the classic chain, the Kalman estimator and the
offline smoother (which has no record-by-record form). Each time is the best
of --repeat runs. The targets: the arrays take at most twice the tool's time
and beat the loop at least tenfold; the exit code is 1 when one is missed.

    PYTHONPATH=python python3 bench/python/replay_speed.py --tool build/dev/tools/tavrix

The binding's libraries are found as the package finds them (the checkout's
dev build, or TAVRIXALG_LIBRARY and its siblings); numpy is needed.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import tavrixalg

RECORD = 20


def best_of(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def record_loop(unit, raw, cal):
    unit.calibrate(cal)
    compute = unit.compute
    for at in range(0, len(raw), RECORD):
        compute(raw[at:at + RECORD])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True, help="the tavrix program")
    parser.add_argument("--seconds", type=float, default=3600, help="length of the recording (default an hour)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, the best counts (default 3)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "hour")
        subprocess.run([args.tool, "simulate", "--seconds", str(args.seconds), "--out", prefix], check=True,
                       stderr=subprocess.DEVNULL)
        raw_path, cal_path, csv_path = prefix + ".raw", prefix + ".cal", prefix + ".csv"
        with open(raw_path, "rb") as f:
            raw = f.read()
        with open(cal_path, "rb") as f:
            cal = f.read()
        print(f"{len(raw) // RECORD} records ({args.seconds:.0f} s), best of {args.repeat}")
        print(f"{'estimator':<10} {'tavrix replay':>14} {'arrays':>9} {'ratio':>6} {'record loop':>12} {'speed-up':>9}")
        missed = []
        cases = [
            ("classic", [], {}, lambda: tavrixalg.Library().units[0]),
            ("kalman", ["--estimator", "kalman", "--with-uncertainty"], {"estimator": "kalman"},
             lambda: tavrixalg.KalmanLibrary().units[0]),
            ("offline", ["--estimator", "kalman", "--with-uncertainty", "--offline"],
             {"estimator": "kalman", "offline": True}, None),
        ]
        for name, options, settings, unit in cases:
            tool = best_of(args.repeat, lambda: subprocess.run(
                [args.tool, "replay", raw_path, cal_path, *options, "--out", csv_path], check=True,
                stderr=subprocess.DEVNULL))
            arrays = best_of(args.repeat, lambda: tavrixalg.replay(raw_path, cal_path, **settings))
            ratio = arrays / tool
            line = f"{name:<10} {tool:>12.2f} s {arrays:>7.2f} s {ratio:>6.2f}"
            if ratio > 2.0:
                missed.append(f"{name}: arrays take {ratio:.2f} times the tool's time")
            if unit is not None:
                loop = best_of(1, lambda: record_loop(unit(), raw, cal))
                speed_up = loop / arrays
                line += f" {loop:>10.2f} s {speed_up:>8.1f}x"
                if speed_up < 10:
                    missed.append(f"{name}: arrays only {speed_up:.1f} times faster than the loop")
            print(line, flush=True)
    for miss in missed:
        print("missed:", miss, file=sys.stderr)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
