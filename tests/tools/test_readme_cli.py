# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The README's tool commands and Python snippet, run as written from a copy
of the checkout's layout: they work and leave nothing outside build/. The
commands that serve a device or a port until stopped are left to their own
tests."""

import gzip
import importlib.util
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import unittest

from cli_support import TOOL, ToolTestCase

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# Commands that serve a device or a port until stopped; their own tests run them.
SERVING = ("$T live ", "$T emulate ")


def readme_block(language, first_line, holding):
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    blocks = re.findall(rf"```{language}\n(.*?)```", text, re.DOTALL)
    found = [b for b in blocks if b.startswith(first_line) and holding in b]
    if len(found) != 1:
        raise AssertionError(f"README has {len(found)} {language} blocks starting with {first_line!r}")
    return found[0]


def started(command, cwd, wait_for, stream="stdout", timeout=30):
    """Starts a shell command line that serves until stopped; answers the
    process and the first line of `stream` that holds `wait_for`."""
    proc = subprocess.Popen(["bash", "-c", "T=build/dev/tools/tavrix; exec " + command], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    pipe = getattr(proc, stream)
    with selectors.DefaultSelector() as sel:
        sel.register(pipe, selectors.EVENT_READ)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and sel.select(deadline - time.monotonic()):
            line = pipe.readline()
            if not line:
                break
            if wait_for in line:
                return proc, line.strip()
    proc.kill()
    out, err = proc.communicate()
    raise AssertionError(f"{command!r} did not print {wait_for!r}: {out} {err}")


def stopped(proc):
    """SIGTERM, as a user's Ctrl-C would; answers the exit code."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
    return proc.returncode


class ReadmeTest(ToolTestCase):
    def checkout(self):
        """The scratch folder laid out as a checkout with a dev build."""
        os.symlink(os.path.join(SOURCE, "python"), self.path("python"))
        for link, target in (("build/dev/tools/tavrix", TOOL), ("build/dev/src/libtavrixalg.so",
                                                                 os.environ["TAVRIXALG_LIBRARY"])):
            os.makedirs(os.path.dirname(self.path(link)), exist_ok=True)
            os.symlink(os.path.abspath(target), self.path(link))

    def files_outside_build(self):
        found = []
        for folder, dirs, files in os.walk(self.dir):
            dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(folder, d), self.dir) not in ("build", "python")]
            found += [os.path.relpath(os.path.join(folder, f), self.dir) for f in files]
        return found

    def test_tool_commands_and_python_snippet_as_written(self):
        self.checkout()
        block = readme_block("sh", "T=build/dev/tools/tavrix", "--profile turns")
        commands = "".join(line + "\n" for line in block.splitlines() if not line.startswith(SERVING))
        self.assertIn("$T demo", commands)
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", commands], cwd=self.dir, capture_output=True,
                              text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("total rotation", done.stdout)
        for name in ("turns.raw", "turns.cal", "turns.truth.csv", "turns.csv", "turns.svg", "demo/mixed.svg"):
            self.assertTrue(os.path.isfile(self.path("build/" + name)), name)

        snippet = readme_block("python", "import tavrixalg", "build/turns.cal")
        env = {k: v for k, v in os.environ.items() if k not in ("TAVRIXALG_LIBRARY", "PYTHONPATH")}
        env.update(PYTHONPATH="python", PYTHONDONTWRITEBYTECODE="1")
        done = subprocess.run(["python3", "-c", snippet + "\nprint(type(q).__name__, len(data) // 20)"],
                              cwd=self.dir, env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, f"Quaternion {os.path.getsize(self.path('build/turns.raw')) // 20}\n")
        self.run_emulator_block()
        self.assertEqual(self.files_outside_build(), [])

    @unittest.skipUnless(importlib.util.find_spec("numpy") and os.environ.get("TAVRIXALG_REPLAY_LIBRARY"),
                         "numpy or the replay library is missing")
    def test_array_snippet_as_written(self):
        self.checkout()
        for link, variable in (("build/dev/tools/libtavrixalg_replay.so", "TAVRIXALG_REPLAY_LIBRARY"),
                               ("build/dev/src/kalman/libtavrixalg_kalman.so", "TAVRIXALG_KALMAN_LIBRARY")):
            os.makedirs(os.path.dirname(self.path(link)), exist_ok=True)
            os.symlink(os.path.abspath(os.environ[variable]), self.path(link))
        made = subprocess.run(["build/dev/tools/tavrix", "simulate", "--out", "build/walk"], cwd=self.dir,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr)
        snippet = readme_block("python", "import numpy as np", "build/walk.raw")
        env = {k: v for k, v in os.environ.items() if not k.startswith("TAVRIXALG_") and k != "PYTHONPATH"}
        env.update(PYTHONPATH="python", PYTHONDONTWRITEBYTECODE="1", MPLBACKEND="Agg")
        done = subprocess.run([sys.executable, "-c", snippet], cwd=self.dir, env=env, capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stdout, r"records read.*\n(.*azimuth rms error [0-9.]+ deg\n){3}")
        self.assertEqual(self.files_outside_build(), [])

    def run_emulator_block(self):
        """The emulator's block on the files the Tools block wrote: each emulate
        line serves until stopped, the live line reads the first one's
        pseudo-terminal (its page on a port of its own choosing)."""
        lines = [line.split(" #")[0].strip() for line in
                 readme_block("sh", "$T emulate", "--corrupt-rate").splitlines() if line.strip()]
        self.assertEqual(len(lines), 5, lines)
        self.assertIn("/dev/pts/3", lines[1])
        self.assertIn("--http 8080", lines[1])
        emulator, pty = started(lines[0], self.dir, "/dev/")
        live_line = lines[1].replace("/dev/pts/3", pty).replace("--http 8080", "--http 0")
        live, _ = started(live_line, self.dir, "http://127.0.0.1:", stream="stderr")
        self.assertEqual(stopped(live), 0)
        self.assertEqual(stopped(emulator), 0)
        for line in lines[2:]:
            with self.subTest(line=line):
                emulator, _ = started(line, self.dir, "/dev/")
                self.assertEqual(stopped(emulator), 0)
        self.assertTrue(os.path.isfile(self.path("build/sim.cal")))

    def test_help_continuation_lines_line_up(self):
        # A description that runs over lines continues under its own first line.
        listing = self.run_ok("--help").stdout
        commands = re.findall(r"^  ([a-z]+)  ", listing.split("commands:")[1], re.MULTILINE)
        # Every command's line in one column, the longest name included.
        self.assertEqual(sorted(commands), ["calibrate", "demo", "emulate", "eval", "live", "plot", "record",
                                            "replay", "simulate", "start"])
        for command in commands:
            options = self.run_ok(command, "--help").stdout.split("\noptions:\n")[1]
            column = None
            for line in options.splitlines():
                if line.startswith("  -"):
                    match = re.match(r"(  -\S+(?: \S+)?\s+)\S", line)
                    if match and len(match.group(1)) >= 29:
                        column = len(match.group(1))
                elif line.strip():
                    with self.subTest(command=command, line=line):
                        self.assertEqual(len(line) - len(line.lstrip()), column or 29, line)

    @unittest.skipUnless(shutil.which("help2man") and shutil.which("man"), "help2man or man not installed")
    def test_man_page_gives_each_usage_line_its_own(self):
        page = self.path("tavrix.1.gz")
        subprocess.run(["bash", os.path.join(SOURCE, "packaging", "tavrix-man.sh"), TOOL, "1.0", page],
                       check=True, capture_output=True, timeout=120)
        with gzip.open(page, "rt") as f:
            roff = f.read()
        # man and its formatters are not built with the sanitizers the tool may be.
        env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
        shown = subprocess.run(["man", "-l", "-"], input=roff, capture_output=True, text=True, timeout=60,
                               env={**env, "MANWIDTH": "100"}).stdout
        synopsis = shown.split("SYNOPSIS")[1].split("DESCRIPTION")[0]
        self.assertEqual([line.strip() for line in synopsis.strip().splitlines()],
                         ["tavrix COMMAND [OPTIONS]", "tavrix help [COMMAND]", "tavrix --version"])
        self.assertNotIn("usage:", shown.split("COMMANDS")[0])
        # The NAME line describes today's tool, not its first four commands.
        name = shown.split("NAME")[1].split("SYNOPSIS")[0]
        self.assertIn("live tracking", name)
        self.assertIn("calibration", name)
