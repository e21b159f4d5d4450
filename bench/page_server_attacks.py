#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""page_server_attacks.py TAVRIX: the page server of `tavrix live` under each
hostile client of the tests' table (tests/live/hostile_clients.py), on
127.0.0.1 against an emulated unit held still. Prints, for each attack, the
live process's resident memory before and its high-water mark after, and how
long /state took while it ran; then /state's latency under 100 slow clients;
then how long live takes to end after SIGTERM with ten trickling clients.
A measurement, not a test: nothing here fails on a figure."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "live"))
from hostile_clients import attack_table, get, status_kb, trickle  # noqa: E402

WAIT_S = 30


def start(tool, args, cwd):
    return subprocess.Popen([tool, *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def start_live(tool, cwd, processes):
    subprocess.run([tool, "simulate", "--profile", "still", "--seconds", "1", "--out", "still"], cwd=cwd,
                   check=True, capture_output=True)
    emulator = start(tool, ["emulate", "--simulate", "still", "--loop"], cwd)
    processes.append(emulator)
    pty = emulator.stdout.readline().strip()
    live = start(tool, ["live", "still.cal", "--device", pty, "--http", "0"], cwd)
    processes.append(live)
    line = ""
    deadline = time.monotonic() + WAIT_S
    while "live view at" not in line and time.monotonic() < deadline:
        line = live.stderr.readline()
    port = int(line.split("live view at http://127.0.0.1:")[1].split("/")[0])
    return live, port


def key_of(port):
    page = get(port, "/", timeout=5)[1].decode()
    return page.split('name="tavrix-key" content="')[1].split('"')[0]


def latencies(port, count, gap=0.1):
    times = []
    for _ in range(count):
        status, _, took = get(port, "/state", timeout=10)
        times.append(took if status == 200 else float("inf"))
        time.sleep(gap)
    return times


def main():
    tool = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else shutil.which("tavrix")
    work = tempfile.mkdtemp(prefix="tavrix-page-attacks-")
    processes = []
    try:
        live, port = start_live(tool, work, processes)
        time.sleep(1)
        key = key_of(port)
        print(f"{'attack':40} {'RSS before':>11} {'HWM after':>10} {'growth':>9} {'/state during':>14}")
        for name, (make, _) in attack_table(port, key).items():
            rss = status_kb(live.pid, "VmRSS")
            attack = make()
            time.sleep(0.3)
            took = max(latencies(port, 3))
            attack.close()
            hwm = status_kb(live.pid, "VmHWM")
            print(f"{name:40} {rss / 1024:8.1f} MB {hwm / 1024:7.1f} MB {(hwm - rss) / 1024:6.1f} MB "
                  f"{took * 1000:11.1f} ms")

        attack = trickle(port, 100, seconds=8, gap=0.5)
        time.sleep(1)
        times = latencies(port, 20)
        attack.close()
        print(f"/state under 100 slow clients: median {statistics.median(times) * 1000:.1f} ms, "
              f"max {max(times) * 1000:.1f} ms over {len(times)} requests")

        attack = trickle(port, 10, seconds=8, gap=0.5)
        time.sleep(1)
        start_s = time.monotonic()
        live.send_signal(signal.SIGTERM)
        code = live.wait(timeout=WAIT_S)
        stop_s = time.monotonic() - start_s
        attack.close()
        print(f"stop after SIGTERM with 10 trickling clients: {stop_s * 1000:.0f} ms, exit {code}")
    finally:
        for p in processes:
            if p.poll() is None:
                p.kill()
            p.wait(timeout=WAIT_S)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
