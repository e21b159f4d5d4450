# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""record captures whole records through live's framing, writes its file in
one step when it ends, and leaves an existing file alone when nothing came."""

import os
import signal
import socket
import subprocess
import time

from cli_support import TOOL, ToolTestCase, run_tool, still_stream
from tavrixalg import records


class RecordTest(ToolTestCase):
    def test_a_file_that_starts_mid_record_becomes_whole_records(self):
        data = still_stream(100)
        cut = self.write("cut.raw", data[7:-9])
        out = self.path("whole.raw")
        done = self.run_ok("record", "--input", cut, out)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), data[20:-20])
        self.assertIn(f"98 records written to '{out}'; 0 records missing by the counter, 24 bytes skipped, "
                      "0 resyncs", done.stderr)

    def test_a_unit_on_tcp_until_sigint(self):
        stream = self.write("unit.raw", still_stream(2000))
        emulator = subprocess.Popen([TOOL, "emulate", stream, "--loop", "--tcp-listen", "0"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(emulator.wait, 30)
        self.addCleanup(emulator.kill)
        where = emulator.stdout.readline().strip()
        out = self.write("kept.raw", b"old")
        record = subprocess.Popen([TOOL, "record", "--tcp", where, out], stderr=subprocess.PIPE, text=True)
        # Long enough for a connection under the sanitizers on a busy machine.
        time.sleep(3)
        # Nothing under the final name or beside it until the end.
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(sorted(os.listdir(self.dir)), ["kept.raw", "unit.raw"])
        record.send_signal(signal.SIGINT)
        _, stderr = record.communicate(timeout=30)
        self.assertEqual(record.returncode, 0, stderr)
        with open(out, "rb") as f:
            got = f.read()
        self.assertGreater(len(got), 20 * 10)
        self.assertEqual(len(got) % 20, 0)
        # Consecutive records of the unit, starting on a boundary.
        start = still_stream(2000).index(got[:20])
        self.assertEqual(got, still_stream(2000)[start:start + len(got)])

    def test_a_peer_that_sends_nothing_is_named_then_no_record_is_written(self):
        server = socket.socket()
        self.addCleanup(server.close)
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        where = "127.0.0.1:%d" % server.getsockname()[1]
        out = self.write("kept.raw", b"old")
        record = subprocess.Popen([TOOL, "record", "--tcp", where, out], stderr=subprocess.PIPE, text=True)
        self.addCleanup(record.kill)
        peer, _ = server.accept()
        self.addCleanup(peer.close)
        time.sleep(6.5)
        record.send_signal(signal.SIGINT)
        _, stderr = record.communicate(timeout=30)
        self.assertEqual(record.returncode, 1, stderr)
        self.assertIn("no bytes from tcp %s for 5 s: is the unit on, is this its port?" % where, stderr)
        self.assertIn("no whole record came from tcp %s" % where, stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old")

    def test_live_raw_captures_the_records_it_tracked(self):
        stream = self.write("unit.raw", still_stream(2000))
        cal = self.write("unit.cal", records.calibration_record())
        emulator = subprocess.Popen([TOOL, "emulate", stream, "--tcp-listen", "0"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(emulator.wait, 30)
        self.addCleanup(emulator.kill)
        where = emulator.stdout.readline().strip()
        raw, csv = self.path("captured.raw"), self.path("live.csv")
        live = subprocess.Popen([TOOL, "live", cal, "--tcp", where, "--raw", raw, "--out", csv],
                                stderr=subprocess.PIPE, text=True)
        time.sleep(1.5)
        self.assertFalse(os.path.exists(raw), "written before the end")
        live.send_signal(signal.SIGINT)
        _, stderr = live.communicate(timeout=30)
        self.assertEqual(live.returncode, 0, stderr)
        # The capture replays to the very rows live wrote.
        replayed = self.run_ok("replay", raw, cal)
        with open(csv) as f:
            self.assertEqual(replayed.stdout, f.read())
        self.assertGreater(os.path.getsize(raw), 20 * 100)

    def test_errors(self):
        kept = self.write("kept.raw", b"old")
        empty = self.write("empty.raw", b"")
        cases = [
            # arguments, exit code, message
            (["record", kept], 2, "say where the records come from"),
            (["record", "--input", empty, "--tcp", "127.0.0.1:1", kept], 2, "record one unit at a time"),
            (["record", "--input", kept, kept], 2, "is the input"),
            (["record", "--tcp", "nowhere", kept], 2, "--tcp takes HOST:PORT"),
            (["record", "--input", empty, "--baud", "9600", kept], 2, "--baud goes with --device"),
            (["record", "--device", self.path("no-such-line"), kept], 1, "no-such-line"),
            (["record", "--input", empty, kept], 1, f"no whole record came from {empty}; '{kept}' is not written"),
            (["live", kept, "--input", empty, "--input", empty, "--raw", "x.raw"], 2, "--raw captures one unit"),
            (["live", kept, "--input", empty, "--raw", empty], 2, "is the input"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                done = run_tool(*args, cwd=self.dir)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), b"old")
