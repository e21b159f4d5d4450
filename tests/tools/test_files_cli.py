# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Nothing the tools are given is lost: no input is overwritten, outputs reach
their names whole or not at all, status text stays out of the data, and a
write that fails is reported."""

import os
import pty
import resource
import select
import signal
import subprocess
import time

from cli_support import TOOL, ToolTestCase, run_tool, still_stream
from tavrixalg import records

TRUTH = "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n" + "".join(
    f"{i},{i / 160:.6f},0,0,0,0\n" for i in range(60))


class FilesTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.raw = self.write("a.raw", still_stream(60))
        self.cal = self.write("a.cal", records.calibration_record())
        self.truth = self.write("a.truth.csv", TRUTH)
        self.csv = self.write("a.csv", self.run_ok("replay", self.raw, self.cal, "--no-zero-at-start").stdout)
        os.symlink("a.cal", self.path("link.cal"))
        os.link(self.raw, self.path("hard.raw"))
        os.mkdir(self.path("sub"))

    def snapshot(self):
        contents = {}
        for name in sorted(os.listdir(self.dir)):
            path = self.path(name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    contents[name] = f.read()
        return contents

    def test_outputs_never_name_an_input_or_each_other(self):
        same_input = "is the input"
        same_output = "are the same file"
        cases = [
            (["replay", "a.raw", "a.cal", "--out", "a.raw"], same_input),
            (["replay", "a.raw", "a.cal", "--out", "a.cal"], same_input),
            (["replay", "a.raw", "a.cal", "--out", "link.cal"], same_input),
            (["replay", "hard.raw", "a.cal", "--out", "a.raw"], same_input),
            (["replay", "a.raw", "a.cal", "--out", "sub/../a.raw"], same_input),
            (["replay", "a.raw", self.cal, "--out", "./a.cal"], same_input),
            (["plot", "a.csv", "a.truth.csv", "--out", "a.csv"], same_input),
            (["plot", "a.csv", "a.truth.csv", "--out", "./a.truth.csv"], same_input),
            (["simulate", "--seconds", "1", "--out-raw", "x", "--out-cal", "./x", "--out-truth", "t"], same_output),
            (["simulate", "--seconds", "1", "--out-raw", "-", "--out-cal", "c", "--out-truth", "-"], same_output),
            (["eval", "-", "-"], "standard input ('-') can be read for one input only"),
        ]
        before = self.snapshot()
        for args, message in cases:
            with self.subTest(args=args):
                done = self.assert_fails(args, 2, message)
                self.assertEqual(done.stdout, "")
                self.assertEqual(self.snapshot(), before)

    def test_standard_output_that_is_an_input_is_refused(self):
        before = self.snapshot()
        with open(self.raw, "ab") as appended:
            done = subprocess.run([TOOL, "replay", self.raw, self.cal], stdout=appended, stderr=subprocess.PIPE,
                                  text=True, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("output standard output is the input", done.stderr)
        self.assertEqual(self.snapshot(), before)

    def test_a_failed_run_leaves_the_old_file_and_no_temporary_one(self):
        old = self.write("out.csv", "the old contents\n")
        ragged = still_stream(60) + b"\x00" * 7
        for stream in (ragged, still_stream(60)[:0]):
            with self.subTest(size=len(stream)):
                done = subprocess.run([TOOL, "replay", "-", self.cal, "--out", old], input=stream,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                with open(old) as f:
                    self.assertEqual(f.read(), "the old contents\n")
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_an_interrupted_run_leaves_nothing_behind(self):
        # A week-long simulation on a terminal: progress shows; stopped, it
        # leaves neither the final names nor its temporary files.
        main, terminal = pty.openpty()
        self.addCleanup(os.close, main)
        run = subprocess.Popen([TOOL, "simulate", "--seconds", "604800", "--out", self.path("week")],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        seen = b""
        try:
            while b"%" not in seen:
                ready, _, _ = select.select([main], [], [], 60)
                self.assertTrue(ready, f"no progress line in a minute: {seen!r}")
                seen += os.read(main, 1024)
        finally:
            run.send_signal(signal.SIGTERM)
            run.wait(timeout=60)
        self.assertIn(b"tavrix simulate:", seen)
        self.assertIn(b"records)", seen)
        self.assertEqual([n for n in os.listdir(self.dir) if "week" in n], [])

    def test_a_killed_run_leaves_no_temporary_file(self):
        # kill -9 runs no handler: only a file that never had a name is gone with it.
        folder = self.path("sub")
        run = subprocess.Popen([TOOL, "simulate", "--seconds", "20000", "--out", os.path.join(folder, "sim")],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(run.wait, 60)

        def writing():
            fds = f"/proc/{run.pid}/fd"
            names = []
            for fd in os.listdir(fds):
                try:
                    names.append(os.readlink(os.path.join(fds, fd)))
                except FileNotFoundError:
                    pass
            return sum(name.startswith(folder + "/") for name in names) >= 2

        for _ in range(3000):
            if writing():
                break
            time.sleep(0.01)
        self.assertTrue(writing(), "the simulation never opened its outputs")
        self.assertEqual(os.listdir(folder), [])
        run.kill()
        run.wait(timeout=60)
        self.assertEqual(os.listdir(folder), [])

    def test_status_text_goes_to_standard_error(self):
        with open(self.path("f.raw"), "wb") as out:
            done = subprocess.run([TOOL, "simulate", "--seconds", "1", "--out-raw", "-", "--out-cal", "c.cal",
                                   "--out-truth", "t.csv"], stdout=out, stderr=subprocess.PIPE, cwd=self.dir,
                                  timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"simulated mixed", done.stderr)
        self.assertEqual(os.path.getsize(self.path("f.raw")), 160 * 20)

    def test_a_lost_write_is_an_error(self):
        cases = [
            ["eval", "a.csv", "a.truth.csv"],
            ["eval", "a.csv", "a.truth.csv", "--json"],
            ["replay", "a.raw", "a.cal"],
            ["replay", "a.raw", "a.cal", "--out", "/dev/full"],
            ["plot", "a.csv", "a.truth.csv", "--out", "-"],
            ["simulate", "--seconds", "1", "--out-raw", "/dev/full", "--out-cal", "c", "--out-truth", "t"],
            ["simulate", "--list-profiles"],
            ["--version"],
            ["help", "eval"],
        ]
        for args in cases:
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    done = subprocess.run([TOOL, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                                          cwd=self.dir, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("cannot write", done.stderr)
        # The files of a recording appear together or not at all.
        self.assertEqual([n for n in os.listdir(self.dir) if n in ("c", "t") or n.startswith(".")], [])

    def test_a_reader_that_goes_or_a_size_limit_is_one_message_and_exit_1(self):
        # Big enough to outgrow a pipe's buffer and the size limit.
        long_raw = self.write("long.raw", still_stream(20000))
        old = self.write("out.csv", "the old contents\n")

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, 100 * 1024))

        cases = [
            # command, what the reader does, the message
            (["replay", long_raw, self.cal, "--out", "-"], "reads one line", "cannot write standard output"),
            (["replay", long_raw, self.cal, "--out", old], "limits the size", "File too large"),
            (["simulate", "--seconds", "60", "--out", self.path("sim")], "limits the size", "File too large"),
        ]
        for args, reader, message in cases:
            with self.subTest(args=args[:1], reader=reader):
                run = subprocess.Popen([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=limit_file_size if reader == "limits the size" else None)
                if reader == "reads one line":
                    run.stdout.readline()
                run.stdout.close()
                stderr = run.stderr.read().decode()
                run.stderr.close()
                self.assertEqual(run.wait(timeout=60), 1, stderr)
                self.assertIn(message, stderr)
                self.assertEqual(len(stderr.splitlines()), 1, stderr)
                with open(old) as f:
                    self.assertEqual(f.read(), "the old contents\n")
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".") or "sim" in n], [])

    def test_files_keep_their_permissions_and_links(self):
        target = self.write("kept.csv", "old\n")
        os.chmod(target, 0o640)
        os.symlink("kept.csv", self.path("via-link.csv"))
        self.run_ok("replay", self.raw, self.cal, "--out", self.path("via-link.csv"))
        self.assertTrue(os.path.islink(self.path("via-link.csv")))
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
        with open(target) as f:
            self.assertTrue(f.read().startswith("index,time_s,answer"))
        self.assertEqual(run_tool("replay", self.raw, self.cal, "--out", "/dev/null").returncode, 0)
