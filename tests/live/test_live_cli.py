import os
import signal
import socket
import struct
import subprocess
import threading

from live_support import (LiveTestCase, emulator_counts, free_port, live_counts, read_csv, wait_for)

ANGLES = ["azimuth_deg", "elevation_deg", "roll_deg"]


def csv_lines(path):
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        return sum(1 for _ in f)


class DatagramCatcher:
    """A UDP socket on loopback taking every datagram in a thread."""

    def __init__(self, test):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.datagrams = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()
        test.addCleanup(self.close)

    def run(self):
        while not self.done.is_set():
            try:
                self.datagrams.append(self.sock.recv(1024))
            except socket.timeout:
                pass

    def close(self):
        self.done.set()
        self.thread.join()
        self.sock.close()


class LiveTest(LiveTestCase):
    def run_live_on_pty(self, raw, cal, *options):
        emulator, pty = self.emulate(raw)
        out = self.path("live.csv")
        live = self.start("live", cal, "--device", pty, "--once", "--out", out, *options)
        # The emulator closes its end after the last record: with --once that ends the run with 1.
        stderr = self.finish(live, 1)
        self.assertIn("the other end closed", stderr)
        self.finish(emulator, 0)
        return out, stderr

    def test_live_over_a_pty_equals_replay(self):
        cases = [
            (0, []),
            (1, ["--no-zero-at-start", "--output-mode", "quaternion", "--smoothing", "3"]),
        ]
        for fmt, options in cases:
            with self.subTest(format=fmt):
                raw, cal = self.simulate(f"f{fmt}", fmt=fmt)
                out, stderr = self.run_live_on_pty(raw, cal, *options)
                self.replay_rows(raw, cal, *options)
                with open(out) as live_csv, open(self.path("replay.csv")) as replay_csv:
                    self.assertEqual(live_csv.read(), replay_csv.read())
                self.assertEqual(live_counts(stderr), (320, 0, 0))

    def test_corrupted_stream_locks_on_again(self):
        raw, cal = self.simulate("c", seconds=6)
        emulator, pty = self.emulate(raw, "--corrupt-rate", "0.03", "--seed", "3")
        live = self.start("live", cal, "--device", pty, "--once", "--out", self.path("live.csv"))
        records, dropped, skipped = live_counts(self.finish(live, 1))
        sent, sent_bytes, lost_bytes, extra_bytes = emulator_counts(self.finish(emulator, 0))
        self.assertGreater(lost_bytes, 5)
        self.assertGreater(extra_bytes, 5)
        # Every byte is either in a record handed on or counted as skipped;
        # every record sent was either handed on or counted as dropped.
        self.assertEqual(records * 20 + skipped, sent_bytes)
        self.assertEqual(records + dropped, sent)
        # With the faults of this seed far apart, a lost byte costs one record
        # (the next one's first byte completes the short record, its other 19
        # are skipped) and an extra byte is skipped on its own.
        self.assertEqual(dropped, lost_bytes)
        self.assertEqual(skipped, 19 * lost_bytes + extra_bytes)
        self.assertEqual(len(read_csv(self.path("live.csv"))), records)

    def test_two_units_each_equal_replay(self):
        first = self.simulate("a", profile="turns")
        second = self.simulate("b", profile="nod")
        emulators = [self.emulate(first[0]), self.emulate(second[0])]
        out = self.path("live.csv")
        live = self.start("live", first[1], "--device", emulators[0][1], "--device", emulators[1][1], "--unit", "3",
                          "--out", out)
        for proc, _ in emulators:
            self.finish(proc, 0)
        self.interrupt(live)
        rows = read_csv(out)
        for unit, (raw, cal) in ((0, first), (3, second)):
            # Both units use the first calibration record, as live loads one for all.
            expected = self.replay_rows(raw, first[1])
            got = [{k: v for k, v in r.items() if k != "unit"} for r in rows if r["unit"] == str(unit)]
            self.assertEqual(got, expected)

    def test_a_signal_flushes_and_exits_0(self):
        raw, cal = self.simulate("s", seconds=1, profile="still")
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                emulator, pty = self.emulate("--simulate", "still", "--loop")
                out = self.path(f"live-{sig.name}.csv")
                live = self.start("live", cal, "--device", pty, "--out", out)
                wait_for(lambda: csv_lines(out) > 100, "rows in the live CSV")
                stderr = self.interrupt(live, sig)
                with open(out) as f:
                    text = f.read()
                self.assertTrue(text.endswith("\n"))
                self.assertEqual(len(text.splitlines()) - 1, live_counts(stderr)[0])
                emulator.send_signal(signal.SIGTERM)
                self.finish(emulator, 0)

    def test_a_lost_tcp_peer_is_tried_again_every_second(self):
        raw, cal = self.simulate("t", seconds=1, profile="still")
        port = free_port()
        out = self.path("live.csv")
        live = self.start("live", cal, "--tcp", f"127.0.0.1:{port}", "--out", out)
        wait_for(lambda: "trying again every second" in self.stderr_of(live), "the retry message")
        for round_ in range(2):
            emulator, where = self.emulate("--simulate", "still", "--loop", "--tcp-listen", port)
            self.assertEqual(where, f"127.0.0.1:{port}")
            rows_before = csv_lines(out)
            wait_for(lambda: csv_lines(out) > rows_before + 100, "rows from the new connection")
            emulator.kill()
            emulator.wait(timeout=30)
            wait_for(lambda: self.stderr_of(live).count("the other end closed; trying again") > round_,
                     "the message about the lost peer")
        self.assertIn("reading again", self.stderr_of(live))
        self.interrupt(live)

    def test_opentrack_datagrams_decode_to_replay_angles(self):
        raw, cal = self.simulate("o")
        catcher = DatagramCatcher(self)
        emulator, where = self.emulate(raw, "--tcp-listen", "0")
        live = self.start("live", cal, "--tcp", where, "--once", "--opentrack", f"127.0.0.1:{catcher.port}",
                          "--invert", "pitch")
        self.finish(live, 1)
        self.finish(emulator, 0)
        expected = [r for r in self.replay_rows(raw, cal) if r["answer"] == "1"]
        wait_for(lambda: len(catcher.datagrams) >= len(expected), "every datagram")
        self.assertEqual(len(catcher.datagrams), len(expected))
        for datagram, row in zip(catcher.datagrams, expected):
            self.assertEqual(len(datagram), 48)
            x, y, z, yaw, pitch, roll = struct.unpack("<6d", datagram)
            self.assertEqual((x, y, z), (0.0, 0.0, 0.0))
            for got, want in ((yaw, row["azimuth_deg"]), (-pitch, row["elevation_deg"]), (roll, row["roll_deg"])):
                self.assertAlmostEqual(got, float(want), delta=5e-7)

    def test_a_growing_file_and_standard_input(self):
        raw, cal = self.simulate("g")
        with open(raw, "rb") as f:
            data = f.read()
        expected = self.replay_rows(raw, cal)
        # A file read as it grows: half of it now, the rest later, cut inside a record.
        growing = self.path("growing.raw")
        with open(growing, "wb") as f:
            f.write(data[:3210])
        out = self.path("file.csv")
        live = self.start("live", cal, "--input", growing, "--out", out)
        wait_for(lambda: csv_lines(out) > 100, "the first rows")
        with open(growing, "ab") as f:
            f.write(data[3210:])
        wait_for(lambda: csv_lines(out) == len(expected) + 1, "every row")
        self.interrupt(live)
        self.assertEqual(read_csv(out), expected)
        # A FIFO: writers may come and go.
        fifo = self.path("records.fifo")
        os.mkfifo(fifo)
        out = self.path("fifo.csv")
        live = self.start("live", cal, "--input", fifo, "--out", out)
        for part in (data[:3210], data[3210:]):
            with open(fifo, "wb") as f:
                f.write(part)
        wait_for(lambda: csv_lines(out) == len(expected) + 1, "every row from the FIFO")
        self.interrupt(live)
        self.assertEqual(read_csv(out), expected)
        # Standard input: its end ends the run with 0.
        with open(raw, "rb") as f:
            live = self.start("live", cal, "--input", "-", "--out", "-", stdin=f)
            text = live.stdout.read()
        self.finish(live, 0)
        with open(self.path("replay.csv")) as f:
            self.assertEqual(text, f.read())

    def test_realtime_replay_feeds_the_live_outputs(self):
        raw, cal = self.simulate("r", seconds=1)
        catcher = DatagramCatcher(self)
        out = self.path("realtime.csv")
        done = self.tool("replay", raw, cal, "--realtime", "--out", out, "--opentrack", f"127.0.0.1:{catcher.port}")
        self.assertEqual(done.returncode, 0, done.stderr)
        expected = self.replay_rows(raw, cal)
        self.assertEqual(read_csv(out), expected)
        answers = sum(r["answer"] == "1" for r in expected)
        wait_for(lambda: len(catcher.datagrams) == answers, "every datagram")

    def test_errors(self):
        raw, cal = self.simulate("e", seconds=1)
        not_a_line = self.path("plain.file")
        with open(not_a_line, "wb") as f:
            f.write(b"x")
        closed = free_port()
        cases = [
            (["--device", self.path("missing"), "--once", "--out", "x.csv"], 1, "cannot open"),
            (["--device", not_a_line, "--out", "x.csv"], 1, "is not a serial line"),
            (["--tcp", f"127.0.0.1:{closed}", "--once", "--out", "x.csv"], 1, "cannot connect"),
            (["--input", raw, "--out", cal], 2, "refusing to overwrite"),
            (["--input", raw, "--out", raw], 2, "refusing to overwrite"),
            (["--out", "x.csv"], 2, "name a source"),
            (["--input", raw], 2, "name an output"),
            (["--unit", "1", "--input", raw, "--out", "x.csv"], 2, "--unit follows"),
            (["--input", raw, "--unit", "4", "--out", "x.csv"], 2, "--unit takes 0 to 3"),
            (["--input", raw, "--unit", "0", "--input", raw, "--unit", "0", "--out", "x.csv"], 2, "unit 0 is given to two"),
            (["--input=" + raw, "--unit=2", "--device", "a", "--unit", "2", "--out", "x.csv"], 2, "unit 2 is given to two"),
            (["--input", raw, "--unit", "1", "--unit", "2", "--out", "x.csv"], 2, "--unit follows"),
            (["--device", "--once", "--out", "x.csv"], 2, "'--device' needs a value (PATH), not the option '--once'"),
            (["--", "--input", raw, "--out", "x.csv"], 2, "expected one calibration file"),
            (["--input", raw, "--out", "x.csv", "--baud", "9600", "--baud", "9600"], 2, "'--baud' is given more than once"),
            (["--device", "a", "--device", "b", "--device", "c", "--device", "d", "--device", "e", "--out", "x.csv"],
             2, "serves four units"),
            (["--device", "a", "--baud", "12345", "--out", "x.csv"], 2, "--baud takes"),
            (["--tcp", "nohost", "--out", "x.csv"], 2, "--tcp takes HOST:PORT"),
            (["--input", raw, "--opentrack", "127.0.0.1", "--output-mode", "matrix"], 2, "leave --output-mode"),
            (["--input", raw, "--out", "x.csv", "--invert", "yaw"], 2, "--invert applies to --opentrack"),
        ]
        if os.geteuid() != 0:
            locked = self.path("locked-device")
            with open(locked, "wb"):
                pass
            os.chmod(locked, 0)
            cases.append((["--device", locked, "--out", "x.csv"], 1, "no permission"))
        for args, code, message in cases:
            with self.subTest(args=args):
                done = self.tool("live", cal, *args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
        with open(raw, "rb") as f:
            self.assertEqual(len(f.read()), 3200)  # the input named as --out is untouched
        emulate_cases = [
            ([], 2, "give either a STREAM"),
            ([raw, "--simulate", "still"], 2, "give either"),
            (["--simulate", "nothing"], 2, "unknown profile"),
            ([raw, "--corrupt-rate", "2"], 2, "--corrupt-rate"),
            ([raw, "--seconds", "3"], 2, "goes with --simulate"),
            ([cal + "x"], 1, "cannot"),
        ]
        for args, code, message in emulate_cases:
            with self.subTest(args=args):
                done = self.tool("emulate", *args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
        done = self.tool("replay", raw, cal, "--http", "0")
        self.assertEqual(done.returncode, 2)
        self.assertIn("goes with --realtime", done.stderr)

    def test_a_browser_that_stops_reading_holds_up_nothing(self):
        raw, cal = self.simulate("w", seconds=3)
        emulator, pty = self.emulate(raw)
        out = self.path("live.csv")
        live = self.start("live", cal, "--device", pty, "--once", "--http", "0", "--out", out)
        wait_for(lambda: "live view at" in self.stderr_of(live), "the page's address")
        port = int(self.stderr_of(live).split("live view at http://127.0.0.1:")[1].split("/")[0])
        # Asks for the events and never reads them.
        browser = socket.socket()
        browser.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        browser.connect(("127.0.0.1", port))
        self.addCleanup(browser.close)
        browser.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.finish(live, 1)
        self.finish(emulator, 0)
        self.assertEqual(len(read_csv(out)), 480)
