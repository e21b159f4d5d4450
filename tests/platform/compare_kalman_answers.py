#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Compares the Kalman estimator's answers two builds gave to the same stream.

Usage: compare_kalman_answers.py [--exact | --ulps N] [--absolute A] REFERENCE CANDIDATE

REFERENCE and CANDIDATE are answer files of kalman_runner. Every line must be
identical except the eleven floats of a result, which may each differ by one
unit in the last place (the C runtimes' exp and friends differ in their last
bits now and then); the flags word never. With --exact every line must be
identical; with --ulps N each float may differ by N ulps (a filter carries a
last-bit difference forward, so builds whose maths differ drift apart by a
few ulps); with --absolute A a float may also differ by A or less in value
(angles compared around the circle), for builds whose maths round differently
in the last bit: the filter carries such differences forward over thousands
of records. Prints how many results differ and by how much; exits 1 on any fault.
"""
import argparse
import math
import struct
import sys

FLOATS = 11  # quaternion[4], azimuth, elevation, roll, rate_x, bias_y, bias_z, uncertainty
SHOWN_FAULTS = 10


def ordered(bits):
    """Float bits as integers that are adjacent for adjacent floats."""
    return bits if bits < 0x80000000 else -(bits & 0x7FFFFFFF) - 1


ANGLES = (4, 6)  # azimuth and roll wrap around at +-pi


def distances(reference, candidate):
    """Per-float (ulps, absolute difference) of two results, or None when more than the floats differ."""
    a, b = bytes.fromhex(reference), bytes.fromhex(candidate)
    if len(a) != len(b) or a[4 * FLOATS:] != b[4 * FLOATS:]:
        return None
    x = struct.unpack_from("<%dI" % FLOATS, a)
    y = struct.unpack_from("<%dI" % FLOATS, b)
    fx = struct.unpack_from("<%df" % FLOATS, a)
    fy = struct.unpack_from("<%df" % FLOATS, b)
    result = []
    for i in range(FLOATS):
        difference = abs(fx[i] - fy[i])
        if i in ANGLES:
            difference = min(difference, abs(difference - 2 * math.pi))
        result.append((abs(ordered(x[i]) - ordered(y[i])), difference))
    return result


def compare(reference, candidate, exact, bound=1, absolute=0.0):
    faults, differing, worst, results, largest = [], 0, 0, 0, 0.0
    if len(reference) != len(candidate):
        faults.append(f"{len(reference)} reference and {len(candidate)} candidate answers")
    for number, (ref, cand) in enumerate(zip(reference, candidate), 1):
        r, c = ref.split(), cand.split()
        is_result = r[0] == "compute" and r[3] == "1"
        results += is_result
        if ref == cand:
            continue
        apart = None
        if not exact and is_result and r[:4] == c[:4] and len(r) == len(c) == 5:
            apart = distances(r[4], c[4])
        if apart is not None and all(u <= bound or d <= absolute for u, d in apart):
            differing += 1
            worst = max(worst, max(u for u, _ in apart))
            largest = max(largest, max(d for _, d in apart))
        else:
            faults.append(f"answer {number}:\n  reference {ref}\n  candidate {cand}")
    return results, differing, worst, largest, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exact", action="store_true")
    parser.add_argument("--ulps", type=int, default=1, help="largest difference allowed per float, in ulps")
    parser.add_argument("--absolute", type=float, default=0.0, help="or in value")
    parser.add_argument("reference")
    parser.add_argument("candidate")
    args = parser.parse_args()
    with open(args.reference) as f:
        reference = f.read().splitlines()
    with open(args.candidate) as f:
        candidate = f.read().splitlines()
    results, differing, worst, largest, faults = compare(reference, candidate, args.exact, args.ulps, args.absolute)
    print(f"{args.candidate}: {len(candidate)} answers, {results} results; {differing} results differ "
          f"within the tolerance (largest {worst} ulp, {largest:.3g} in value); {len(faults)} faults")
    for fault in faults[:SHOWN_FAULTS]:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
