# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Where a user of live is stuck, the tool says so: a port that sends nothing
(calibrate says it too, and the page names the line silent), opentrack on a
port nobody listens on, a FIFO nobody reads, a recentring by signal, and a
realtime replay that writes no file."""

import json
import os
import pty
import select
import signal
import socket
import subprocess
import time
import urllib.request

from live_support import TOOL, WAIT_S, LiveTestCase, wait_for


class Terminal:
    """A pseudo-terminal for a process's standard error, read in the background of each wait."""

    def __init__(self, test):
        self.main, self.side = pty.openpty()
        self.text = b""
        test.addCleanup(os.close, self.main)

    def hand_over(self):
        os.close(self.side)

    def wait_for(self, needle, what):
        deadline = time.monotonic() + WAIT_S
        while needle.encode() not in self.text:
            ready, _, _ = select.select([self.main], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError(f"timed out waiting for {what}: {self.text!r}")
            try:
                self.text += os.read(self.main, 4096)
            except OSError:
                raise AssertionError(f"the terminal closed before {what}: {self.text!r}")


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LiveMessagesTest(LiveTestCase):
    def start_on_terminal(self, *args):
        terminal = Terminal(self)
        proc = subprocess.Popen([TOOL, *map(str, args)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=terminal.side, cwd=self.dir)
        terminal.hand_over()

        def stop():
            if proc.poll() is None:
                proc.kill()
            proc.wait(timeout=WAIT_S)
        self.addCleanup(stop)
        return proc, terminal

    def test_a_port_that_sends_nothing_is_named_on_a_terminal_and_off_it(self):
        _, cal = self.simulate("quiet", seconds=1, profile="still")
        # Lines whose other ends are open and silent, as units switched off
        # (one each: a line is held by one reader).
        lines = []
        for _ in range(3):
            main, side = pty.openpty()
            self.addCleanup(os.close, main)
            self.addCleanup(os.close, side)
            lines.append(os.ttyname(side))
        question = ": is the unit on, is this its port?"
        on_terminal, terminal = self.start_on_terminal("live", cal, "--device", lines[0], "--out", "quiet.csv")
        off_terminal = self.start("live", cal, "--device", lines[1], "--out", "quiet2.csv", "--http", "0")
        calibrating = self.start("calibrate", "--device", lines[2], cal, "--out", "new.cal")
        terminal.wait_for(question, "the hint on the status line")
        self.assertIn(f"no bytes from {lines[0]} for ", terminal.text.decode())
        warning = f"unit 0: no bytes from {lines[1]} for 5 s{question}"
        wait_for(lambda: warning in self.stderr_of(off_terminal), "the warning without a terminal",
                 detail=lambda: self.stderr_of(off_terminal))
        # The page says it too, of the line itself.
        url = self.stderr_of(off_terminal).split("live view at ")[1].split()[0]

        def page_line():
            with urllib.request.urlopen(url + "state", timeout=5) as answer:
                return json.load(answer)["source"]
        wait_for(lambda: page_line()["state"] == "silent", "a silent line on the page",
                 detail=lambda: str(page_line()))
        silent = page_line()
        self.assertEqual(silent["name"], lines[1])
        self.assertGreaterEqual(silent["seconds"], 5)
        self.assertTrue(silent["detail"].endswith(question), silent)
        time.sleep(1.5)
        # Said once, not every second; calibrate says it too.
        self.assertEqual(self.stderr_of(off_terminal).count("no bytes from"), 1, self.stderr_of(off_terminal))
        self.assertEqual(self.stderr_of(calibrating).count(f"no bytes from {lines[2]} for 5 s{question}"), 1,
                         self.stderr_of(calibrating))
        self.send_when_handled(calibrating, signal.SIGINT)
        calibrating.wait(timeout=WAIT_S)
        self.send_when_handled(on_terminal, signal.SIGINT)
        self.assertEqual(on_terminal.wait(timeout=WAIT_S), 0)
        self.interrupt(off_terminal)

    def test_opentrack_nobody_listens_for_and_a_recentring_are_shown(self):
        _, cal = self.simulate("ot", seconds=1, profile="still")
        emulator, line = self.emulate("--simulate", "still", "--loop")
        self.addCleanup(emulator.kill)
        port = free_udp_port()
        live, terminal = self.start_on_terminal("live", cal, "--device", line, "--opentrack", f"127.0.0.1:{port}")
        terminal.wait_for(f"opentrack: nothing listens on 127.0.0.1:{port}", "the delivery state")
        self.send_when_handled(live, signal.SIGUSR1)
        terminal.wait_for("recentred: the present pose is the new zero", "the word on recentring")
        self.send_when_handled(live, signal.SIGINT)
        self.assertEqual(live.wait(timeout=WAIT_S), 0)

    def test_a_fifo_without_a_reader_ends_at_once_and_says_so(self):
        _, cal = self.simulate("fifo", seconds=1, profile="still")
        emulator, line = self.emulate("--simulate", "still", "--loop")
        self.addCleanup(emulator.kill)
        fifo = self.path("rows.fifo")
        os.mkfifo(fifo)
        live = self.start("live", cal, "--device", line, "--out", fifo)
        # Rows queue up for it meanwhile.
        time.sleep(1.5)
        self.send_when_handled(live, signal.SIGINT)
        started = time.monotonic()
        live.wait(timeout=WAIT_S)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(live.returncode, 1, self.stderr_of(live))
        self.assertIn(f"'{fifo}' had no reader", self.stderr_of(live))

    def test_a_realtime_replay_without_a_file_says_where_its_results_went(self):
        raw, cal = self.simulate("rt", seconds=1)
        done = self.tool("replay", raw, cal, "--realtime", "--http", "0")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("results shown on the page", done.stderr)
        self.assertNotIn("written", done.stderr)
