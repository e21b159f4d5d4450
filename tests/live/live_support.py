# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Starting emulate, live and replay as a user would, on pseudo-terminals and
loopback sockets, with every wait bounded and every process stopped."""

import csv
import io
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

TOOL = os.environ.get("TAVRIX_TOOL", "tavrix")
# Every wait in these tests ends by itself.
WAIT_S = 30


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def free_port():
    """A loopback TCP port nobody listens on (for a moment)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def open_files(pid):
    """The paths a process holds open now (its descriptors come and go while
    they are listed: a thread may close one between the listing and the look)."""
    fds = f"/proc/{pid}/fd"
    paths = set()
    for fd in os.listdir(fds):
        try:
            paths.add(os.readlink(os.path.join(fds, fd)))
        except FileNotFoundError:
            pass
    return paths


def wait_for(condition, what, timeout=WAIT_S, detail=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what + ("\n" + detail() if detail else ""))


class LiveTestCase(unittest.TestCase):
    """A scratch folder, and processes that are stopped after the test."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tavrix-live-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def tool(self, *args, **kwargs):
        return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, cwd=self.dir,
                              timeout=WAIT_S, **kwargs)

    def start(self, *args, stdin=subprocess.DEVNULL):
        """Starts the tool in the background; stderr goes to a file."""
        err = open(self.path(f"stderr-{len(os.listdir(self.dir))}.txt"), "w+")
        self.addCleanup(err.close)
        proc = subprocess.Popen([TOOL, *map(str, args)], stdin=stdin, stdout=subprocess.PIPE, stderr=err,
                                text=True, cwd=self.dir)
        proc.err_file = err

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait(timeout=WAIT_S)
            proc.stdout.close()
        self.addCleanup(stop)
        return proc

    def stderr_of(self, proc):
        proc.err_file.seek(0)
        return proc.err_file.read()

    def finish(self, proc, code):
        """Waits for the process to end by itself and checks its exit code."""
        try:
            proc.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise
        self.assertEqual(proc.returncode, code, self.stderr_of(proc))
        return self.stderr_of(proc)

    def emulate(self, *args):
        """Starts an emulated unit; answers (process, pty path or ADDR:PORT)."""
        proc = self.start("emulate", *args)
        where = proc.stdout.readline().strip()
        self.assertTrue(where, self.stderr_of(proc))
        return proc, where

    def simulate(self, name, seconds=2, profile="turns", fmt=0):
        prefix = self.path(name)
        done = self.tool("simulate", "--profile", profile, "--seconds", seconds, "--format", fmt, "--out", prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        return prefix + ".raw", prefix + ".cal"

    def replay_rows(self, raw, cal, *options):
        out = self.path("replay.csv")
        done = self.tool("replay", raw, cal, *options, "--out", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        return read_csv(out)

    def send_when_handled(self, proc, sig=signal.SIGINT):
        """Sends `sig` once the program handles it: a slow start (a sanitizer
        build, a loaded machine) would otherwise die of the default action."""
        caught = f"/proc/{proc.pid}/status"
        deadline = time.monotonic() + WAIT_S
        while os.path.exists(caught) and proc.poll() is None and time.monotonic() < deadline:
            with open(caught) as status:
                mask = next((int(l.split()[1], 16) for l in status if l.startswith("SigCgt:")), None)
            if mask is None or mask & (1 << (int(sig) - 1)):
                break
            time.sleep(0.02)
        proc.send_signal(sig)

    def interrupt(self, proc, sig=signal.SIGINT):
        self.send_when_handled(proc, sig)
        return self.finish(proc, 0)


def emulator_counts(stderr):
    """(records, bytes, dropped bytes, inserted bytes) from emulate's summary."""
    line = [l for l in stderr.splitlines() if "sent" in l][-1]
    words = line.replace("(", " ").replace(";", " ").replace(",", " ").split()
    numbers = [int(w) for w in words if w.isdigit()]
    return tuple(numbers[:4])


def live_counts(stderr, unit=0):
    """(records, dropped records, skipped bytes) from live's summary of `unit`."""
    line = [l for l in stderr.splitlines() if l.startswith(f"tavrix live: unit {unit} ")][-1]
    tail = line.split("):", 1)[1]
    numbers = [int(w) for w in tail.replace(",", " ").split() if w.isdigit()]
    return tuple(numbers[:3])
