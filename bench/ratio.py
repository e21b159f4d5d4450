#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""ratio.py RESULTS.json: the table of bench/README.md from a tavrix_bench run.

Run the benchmarks with --benchmark_format=json (repetitions give medians):
  tavrix_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \\
      --benchmark_report_aggregates_only=true --benchmark_format=json > results.json
Prints, per configuration, ns per record of one unit and of four units fed in
turn, the floor with its calls overlapping and made in sequence, the ratios
pass / floor, and the floor's maths calls per pass.
"""
import json
import re
import sys


def medians(path):
    runs = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"_median$", "", b["name"])
        runs[name] = b
    return runs


GYROS = ["none", "x", "y", "both"]
INPUTS = ["still", "moving"]
OUTPUTS = ["angles", "matrix", "quaternion"]


def case_order(name):
    parts = name.split("/")[1:]
    if len(parts) < 3:
        return (9,)
    return (GYROS.index(parts[0]), INPUTS.index(parts[1]), OUTPUTS.index(parts[2]), len(parts))


def main():
    runs = medians(sys.argv[1])
    print("| configuration | 1 unit ns/record | 4 units ns/record | floor ns | ratio 1 unit | ratio 4 units "
          "| sequential floor ns | ratio 1 unit | ratio 4 units | floor calls: sincos asin atan atan2 acos sqrt |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    ratios = []
    sequential_ratios = []
    for name, floor in sorted(runs.items(), key=lambda item: case_order(item[0])):
        if not name.startswith("floor/"):
            continue
        case = name[len("floor/"):]
        one = runs.get(f"pass/{case}/units:1")
        four = runs.get(f"pass/{case}/units:4")
        if not one or not four:
            continue
        t1 = one["real_time"]
        t4 = four["real_time"] / 4
        tf = floor["real_time"]
        ts = runs[f"floor_sequential/{case}"]["real_time"]
        ratios += [t1 / tf, t4 / tf]
        sequential_ratios += [t1 / ts, t4 / ts]
        calls = " ".join(f"{floor.get(k, 0):.2f}".rstrip("0").rstrip(".")
                         for k in ("sincos", "asin", "atan", "atan2", "acos", "sqrt"))
        print(f"| {case} | {t1:.0f} | {t4:.0f} | {tf:.0f} | {t1 / tf:.2f} | {t4 / tf:.2f} "
              f"| {ts:.0f} | {t1 / ts:.2f} | {t4 / ts:.2f} | {calls} |")
    print()
    for label, values in (("floor", ratios), ("sequential floor", sequential_ratios)):
        if values:
            values.sort()
            print(f"ratio pass / {label}: median {values[len(values) // 2]:.2f}, "
                  f"range {values[0]:.2f} to {values[-1]:.2f}")


if __name__ == "__main__":
    main()
