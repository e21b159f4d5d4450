# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""tavrix calibrate on a live unit: an emulated unit on a pseudo-terminal or
a loopback TCP port, and a recording through standard input."""
import json
import os
import signal
import socket
import subprocess
import urllib.request

from live_support import LiveTestCase, wait_for

REFUSED = 3


class CalibrateLiveTest(LiveTestCase):
    def test_pty_and_tcp_sources_feed_the_fit(self):
        # Three seconds held still: the records arrive, and the fit refuses.
        raw, cal = self.simulate("still", seconds=3, profile="still")
        for kind in ("device", "tcp"):
            with self.subTest(kind):
                emulator, where = self.emulate(raw, *(["--tcp-listen", "0"] if kind == "tcp" else []))
                out = self.path(f"{kind}.new.cal")
                calibrate = self.start("calibrate", f"--{kind}", where, cal, "--out", out)
                self.finish(emulator, 0)
                if kind == "tcp":
                    # A TCP peer may come back: the run ends when the user says.
                    self.send_when_handled(calibrate, signal.SIGINT)
                stderr = self.finish(calibrate, REFUSED)
                if kind == "device":
                    # A closed pseudo-terminal ends the recording: its number is the next terminal's.
                    self.assertIn("so the recording ends", stderr)
                report = calibrate.stdout.read()
                samples = int(report.split("recording: ")[1].split()[0])
                self.assertGreater(samples, 400, report)
                self.assertIn("hardly turned", stderr)
                self.assertFalse(os.path.exists(out))

    def test_the_page_says_what_the_units_line_is_doing(self):
        # The unit falls silent, comes back, then goes away while the page is
        # watched: /state says so each time, not "open" over a frozen count.
        emulator, where = self.emulate("--simulate", "still", "--loop", "--tcp-listen", "0",
                                       "--out-cal", self.path("still.cal"))
        wait_for(lambda: os.path.exists(self.path("still.cal")), "the calibration")
        calibrate = self.start("calibrate", "--tcp", where, self.path("still.cal"), "--http", "0",
                               "--out", self.path("new.cal"))
        wait_for(lambda: "calibration page at" in self.stderr_of(calibrate), "the page's address")
        url = self.stderr_of(calibrate).split("calibration page at ")[1].split()[0]

        def state():
            with urllib.request.urlopen(url + "state", timeout=5) as answer:
                return json.load(answer)

        def line_is(name):
            return lambda: state().get("source", {}).get("state") == name

        wait_for(lambda: line_is("open")() and state()["samples"] > 0, "the line open and records counted")
        self.assertEqual(state()["source"]["name"], where)
        emulator.send_signal(signal.SIGSTOP)
        wait_for(line_is("silent"), "a silent line", detail=lambda: str(state().get("source")))
        silent = state()
        self.assertGreaterEqual(silent["source"]["seconds"], 5)
        self.assertIn("is the unit on, is this its port?", silent["source"]["detail"])
        emulator.send_signal(signal.SIGCONT)
        wait_for(line_is("open"), "the line open again")
        emulator.kill()
        wait_for(line_is("lost"), "a lost line", detail=lambda: str(state().get("source")))
        self.assertIn("trying again every second", state()["source"]["detail"])
        self.interrupt(calibrate)

    def test_an_input_read_to_its_end_writes_the_recorded_fit(self):
        prefix = self.path("dance")
        done = self.tool("simulate", "--profile", "dance", "--mag-distortion", "0.5", "--out", prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        # With the unit's record, and with none (the record made from nothing).
        for records in ([prefix + ".cal"], []):
            recorded = self.tool("calibrate", prefix + ".raw", *records, "--out", self.path("recorded.cal"))
            self.assertEqual(recorded.returncode, 0, recorded.stderr)
            # Standard input, and a file named by --input: each ends where the
            # recording ends (a file is not followed here, unlike live's).
            for source in ("-", prefix + ".raw"):
                with self.subTest(source=source, records=records), open(prefix + ".raw", "rb") as stream:
                    live = self.tool("calibrate", "--input", source, *records, "--out", self.path("live.cal"),
                                     stdin=stream if source == "-" else subprocess.DEVNULL)
                    self.assertEqual(live.returncode, 0, live.stderr)
                    # The stream's end confirms its last record, so every record
                    # of the file reaches the fit, as when the file is read whole.
                    with open(self.path("live.cal"), "rb") as a, open(self.path("recorded.cal"), "rb") as b:
                        self.assertEqual(a.read(), b.read())
                    os.remove(self.path("live.cal"))
            os.remove(self.path("recorded.cal"))

    def test_a_taken_port_is_an_error(self):
        raw, cal = self.simulate("still", seconds=1, profile="still")
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            done = self.tool("calibrate", "--input", "-", cal, "--http", str(port), "--out", self.path("out.cal"),
                             stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1, done.stderr)
        # The holder here is a plain socket, not a second run: the message must not guess one.
        self.assertIn("is taken by another program", done.stderr)
        self.assertNotIn("tavrix live", done.stderr)

    def test_usage_errors(self):
        raw, cal = self.simulate("still", seconds=1, profile="still")
        out = self.path("out.cal")
        cases = [
            (["--device", "/dev/null", "--tcp", "127.0.0.1:1", cal, "--out", out], "one unit at a time"),
            (["--tcp", "nowhere", cal, "--out", out], "HOST:PORT"),
            (["--input", raw, cal, raw, "--out", out], "one calibration record"),
            ([raw, cal, "--http", "0", "--out", out], "need a live source"),
            (["--input", raw, cal, "--out", raw], raw),
            (["--input", "-", cal, "--baud", "12345", "--out", out], "--baud"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = self.tool("calibrate", *args, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(out))
