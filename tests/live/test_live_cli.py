# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

import csv
import io
import os
import signal
import socket
import struct
import subprocess
import threading

import fcntl
import json
import termios
import time

from hostile_clients import read_answers
from live_support import (TOOL, LiveTestCase, emulator_counts, free_port, live_counts, open_files, read_csv,
                          wait_for)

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

    def test_framing_faults(self):
        """A corrupted line: every record handed on is whole, counts add up and the clock never jumps."""
        cases = [
            # profile, seconds, corrupt rate, seed, faults all far apart
            ("turns", 6, "0.03", "3", True),
            ("turns", 20, "0.01", "7", False),
        ]
        for profile, seconds, rate, seed, apart in cases:
            with self.subTest(rate=rate, seed=seed):
                raw, cal = self.simulate(f"c{seed}", seconds=seconds, profile=profile)
                emulator, pty = self.emulate(raw, "--corrupt-rate", rate, "--seed", seed)
                out = self.path(f"live-{seed}.csv")
                live = self.start("live", cal, "--device", pty, "--once", "--out", out)
                records, dropped, skipped = live_counts(self.finish(live, 1))
                sent, sent_bytes, lost_bytes, extra_bytes = emulator_counts(self.finish(emulator, 0))
                self.assertGreater(lost_bytes + extra_bytes, 5)
                # Every byte is either in a record handed on or counted as skipped;
                # every record sent was either handed on or counted as dropped.
                self.assertEqual(records * 20 + skipped, sent_bytes)
                self.assertEqual(records + dropped, sent)
                # A fault costs the record it hit (19 bytes skipped for a lost
                # byte, 21 for an extra one), and the one before when it cut a
                # header, never more.
                if apart:
                    self.assertEqual(dropped, lost_bytes + extra_bytes)
                    self.assertEqual(skipped, 19 * lost_bytes + 21 * extra_bytes)
                self.assertLessEqual(dropped, 2 * (lost_bytes + extra_bytes))
                rows = read_csv(out)
                self.assertEqual(len(rows), records)
                times = [float(r["time_s"]) for r in rows]
                steps = [b - a for a, b in zip(times, times[1:])]
                self.assertGreaterEqual(min(steps), 0)
                self.assertLessEqual(max(steps), 16 / 160)
                self.assertAlmostEqual(times[-1], (sent - 1) / 160, delta=1e-9)

    def test_a_byte_gained_or_lost_never_reaches_the_library(self):
        raw, cal = self.simulate("pan", seconds=10, profile="pan")
        clean = self.replay_rows(raw, cal)
        by_time = {r["time_s"]: r for r in clean}
        with open(raw, "rb") as f:
            data = f.read()
        cases = [
            ("a byte gained", data[:20007] + b"\xa5" + data[20007:]),
            ("a byte lost", data[:20007] + data[20008:]),
        ]
        for name, stream in cases:
            with self.subTest(name):
                done = subprocess.run([TOOL, "live", cal, "--input", "-", "--out", "-"], input=stream,
                                      capture_output=True, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                rows = list(csv.DictReader(io.StringIO(done.stdout.decode())))
                self.assertEqual(len(rows), len(clean) - 1)
                worst = max(abs(float(r[a]) - float(by_time[r["time_s"]][a]))
                            for r in rows if r["answer"] == "1" for a in ANGLES)
                # One record missing disturbs the smoothing a little, never by degrees.
                self.assertLess(worst, 0.5)

    def test_two_units_each_equal_replay(self):
        first = self.simulate("a", profile="turns")
        second = self.simulate("b", profile="nod")
        emulators = [self.emulate(first[0]), self.emulate(second[0])]
        out = self.path("live.csv")
        live = self.start("live", first[1], "--device", emulators[0][1], "--device", emulators[1][1], "--unit", "3",
                          "--out", out)
        for proc, _ in emulators:
            self.finish(proc, 0)
        # Each pseudo-terminal ends its unit as it closes; the run ends with the last.
        stderr = self.finish(live, 0)
        self.assertEqual(stderr.count("so it is not opened again"), 2, stderr)
        rows = read_csv(out)
        for unit, (raw, cal) in ((0, first), (3, second)):
            # Both units use the first calibration record, as live loads one for all.
            expected = self.replay_rows(raw, first[1])
            got = [{k: v for k, v in r.items() if k != "unit"} for r in rows if r["unit"] == str(unit)]
            self.assertEqual(got, expected)

    def test_a_closed_pseudo_terminal_is_never_opened_again(self):
        # Its number goes to the next terminal opened on the machine, here one
        # this test opens at once, as a new shell window would: it must stay
        # as it is, never set raw or read.
        raw, cal = self.simulate("s", seconds=1, profile="still")
        emulator, pty = self.emulate("--simulate", "still", "--loop")
        out = self.path("live.csv")
        live = self.start("live", cal, "--device", pty, "--out", out)
        wait_for(lambda: csv_lines(out) > 50, "rows in the live CSV")
        emulator.send_signal(signal.SIGTERM)
        self.finish(emulator, 0)
        taken = []
        self.addCleanup(lambda: [os.close(fd) for pair in taken for fd in pair])
        deadline = time.monotonic() + 3
        number = int(pty.rsplit("/", 1)[1])
        while live.poll() is None and time.monotonic() < deadline:
            # The kernel gives the lowest free number: the lower ones are held
            # on the way to it, a higher one means it is not free yet.
            pair = os.openpty()
            got = int(os.ttyname(pair[1]).rsplit("/", 1)[1])
            if got > number:
                os.close(pair[0])
                os.close(pair[1])
                time.sleep(0.01)
                continue
            taken.append(pair)
            if got == number:
                break
        stderr = self.finish(live, 0)
        self.assertIn(f"unit 0 ({pty}): the other end closed; a pseudo-terminal's number goes to the next terminal "
                      "opened here, so it is not opened again", stderr)
        self.assertNotIn("reading again", stderr)
        self.assertEqual(csv_lines(out) - 1, live_counts(stderr)[0])
        for _, follower in taken:
            self.assertTrue(termios.tcgetattr(follower)[3] & termios.ICANON, "a terminal was set raw")

    def test_a_signal_flushes_and_exits_0(self):
        raw, cal = self.simulate("s", seconds=1, profile="still")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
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
            # As opentrack reads it: six native doubles.
            x, y, z, yaw, pitch, roll = struct.unpack("=6d", datagram)
            self.assertEqual((x, y, z), (0.0, 0.0, 0.0))
            # opentrack turns +yaw right, +pitch up, +roll left ear down: the
            # library's angles negated for a unit worn x forward, z up; pitch
            # inverted here back to the library's sign.
            for got, want in ((-yaw, row["azimuth_deg"]), (pitch, row["elevation_deg"]), (-roll, row["roll_deg"])):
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
        self.assertIn("160 records read", done.stderr)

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
            (["--input", raw, "--unit", "4", "--out", "x.csv"], 2, "--unit must be a whole number from 0 to 3, not '4'"),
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


def strict_json(text):
    """JSON as a browser parses it: NaN and Infinity are errors."""
    def refuse(name):
        raise ValueError("not JSON: " + name)
    return json.loads(text, parse_constant=refuse)


def http(port, request, timeout=5):
    """Sends a raw request to the page server; answers (status, headers and body text)."""
    def whole_answer(data):
        if b"\r\n\r\n" not in data or request.startswith(b"GET /events"):
            return False
        head, _, body = data.partition(b"\r\n\r\n")
        length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
        return not length or len(body) >= int(length[0].split(b":")[1])

    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request)
        data = read_answers(s, timeout, whole_answer)
    status = int(data.split(b" ", 2)[1]) if data else 0
    return status, data.decode(errors="replace")


class LiveFaultTest(LiveTestCase):
    """What a hostile line, a stalled reader and a hostile network get."""

    def page_port(self, live):
        wait_for(lambda: "live view at" in self.stderr_of(live), "the page's address")
        return int(self.stderr_of(live).split("live view at http://127.0.0.1:")[1].split("/")[0])

    def still_unit(self):
        raw, cal = self.simulate("still", seconds=1, profile="still")
        emulator, pty = self.emulate("--simulate", "still", "--loop")
        self.addCleanup(emulator.kill)
        self.last_emulator = emulator
        return cal, pty

    def test_outputs_never_stall_each_other(self):
        catcher = DatagramCatcher(self)
        cases = [
            # what happens to the CSV output, and the exit code at SIGTERM
            ("reader stalls", 1, "stopped taking rows"),
            ("reader goes", 0, "its reader has gone"),
            ("disk full", 1, "No space left on device"),
        ]
        for case, code, message in cases:
            with self.subTest(case):
                cal, pty = self.still_unit()
                count_before = len(catcher.datagrams)
                out = "/dev/full" if case == "disk full" else "-"
                live = self.start("live", cal, "--device", pty, "--out", out,
                                  "--opentrack", f"127.0.0.1:{catcher.port}")
                if case == "reader stalls":
                    # The smallest pipe fills within a second, and nobody reads it.
                    fcntl.fcntl(live.stdout.fileno(), 1031, 4096)  # F_SETPIPE_SZ
                    wait_for(lambda: len(catcher.datagrams) > count_before + 50, "the first datagrams")
                elif case == "reader goes":
                    live.stdout.readline()
                    live.stdout.close()
                    wait_for(lambda: message in self.stderr_of(live), "the message",
                             detail=lambda: self.stderr_of(live) + self.stderr_of(self.last_emulator))
                else:
                    # Said at the first failed write, while it runs, not at exit.
                    wait_for(lambda: message in self.stderr_of(live), "the message at once",
                             detail=lambda: self.stderr_of(live) + self.stderr_of(self.last_emulator))
                    self.assertIsNone(live.poll())
                # opentrack keeps getting every pose, seconds after the CSV stopped.
                time.sleep(3)
                before = len(catcher.datagrams)
                time.sleep(1)
                self.assertGreater(len(catcher.datagrams) - before, 120, self.stderr_of(live))
                self.send_when_handled(live, signal.SIGTERM)
                self.assertIn(message, self.finish(live, code))

    def test_a_reader_that_goes_ends_a_run_with_no_other_output(self):
        cal, pty = self.still_unit()
        live = self.start("live", cal, "--device", pty, "--out", "-")
        for _ in range(5):
            live.stdout.readline()
        live.stdout.close()
        self.assertIn("its reader has gone", self.finish(live, 0))

    def test_an_existing_out_file_survives_a_run_without_records(self):
        raw, cal = self.simulate("k", seconds=1)
        keep = self.path("keep.csv")
        folder = self.path("a-folder")
        os.mkdir(folder)
        fifo = self.path("silent.fifo")
        os.mkfifo(fifo)
        cases = [
            (["--device", self.path("nonexistent"), "--once"], 1),
            (["--tcp", f"127.0.0.1:{free_port()}", "--once"], 1),
            (["--input", folder], 1),
            (["--input", fifo], None),  # stopped by SIGTERM before its first record
        ]
        for args, code in cases:
            with self.subTest(args=args):
                with open(keep, "w") as f:
                    f.write("precious\n")
                live = self.start("live", cal, *args, "--out", keep)
                if code is None:
                    wait_for(lambda: fifo in open_files(live.pid), "the FIFO open")
                    self.interrupt(live, signal.SIGTERM)
                else:
                    self.finish(live, code)
                with open(keep) as f:
                    self.assertEqual(f.read(), "precious\n")

    def test_refused_outputs_and_exclusive_lines(self):
        cal, pty = self.still_unit()
        link = self.path("line-link")
        os.symlink(pty, link)
        for out in (pty, link):
            with self.subTest(out=out):
                done = self.tool("live", cal, "--device", pty, "--out", out)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("refusing to write to it", done.stderr)
        first = self.start("live", cal, "--device", pty, "--out", self.path("first.csv"))
        wait_for(lambda: csv_lines(self.path("first.csv")) > 10, "the first reader's rows")
        second = self.tool("live", cal, "--device", link, "--out", self.path("second.csv"))
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("in use", second.stderr)
        self.interrupt(first)

    def test_a_truncated_input_is_read_again_from_the_top(self):
        raw, cal = self.simulate("tr", seconds=2)
        with open(raw, "rb") as f:
            data = f.read()
        followed = self.path("followed.raw")
        with open(followed, "wb") as f:
            f.write(data)
        out = self.path("followed.csv")
        live = self.start("live", cal, "--input", followed, "--out", out)
        wait_for(lambda: csv_lines(out) == 321, "the whole file")
        with open(followed, "wb") as f:
            f.write(data[:2000])
        wait_for(lambda: csv_lines(out) == 321 + 100, "the rewritten file from its top")
        self.assertIn("truncated; reading it again from the top", self.interrupt(live))

    def test_non_finite_results_stay_off_the_wire(self):
        raw, cal = self.simulate("n", seconds=1, profile="still")
        with open(cal, "rb") as f:
            bad = bytearray(f.read())
        bad[160:164] = struct.pack("<f", float("nan"))
        nan_cal = self.path("nan.cal")
        with open(nan_cal, "wb") as f:
            f.write(bad)
        emulator, pty = self.emulate("--simulate", "still", "--loop")
        self.addCleanup(emulator.kill)
        catcher = DatagramCatcher(self)
        live = self.start("live", nan_cal, "--device", pty, "--http", "0", "--opentrack", f"127.0.0.1:{catcher.port}")
        port = self.page_port(live)
        time.sleep(1.5)
        status, text = http(port, b"GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        self.assertEqual(status, 200)
        state = strict_json(text.split("\r\n\r\n", 1)[1])
        self.assertIsNone(state["azimuth"])
        self.assertGreater(state["records"], 100)
        for datagram in catcher.datagrams:
            self.assertTrue(all(v == v and abs(v) != float("inf") for v in struct.unpack("=6d", datagram)))
        self.interrupt(live)

    def test_page_server_faults(self):
        cal, pty = self.still_unit()
        live = self.start("live", cal, "--device", pty, "--http", "0")
        port = self.page_port(live)
        get = "GET /state HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n"
        page = http(port, f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())[1]
        key = page.split('name="tavrix-key" content="')[1].split('"')[0]
        zero = ("POST /zero HTTP/1.1\r\nHost: {}\r\nX-Tavrix-Key: {}\r\nContent-Length: 0\r\n{}"
                "Connection: close\r\n\r\n")
        here = f"127.0.0.1:{port}"
        cases = [
            (get.format(here), 200),
            (get.format(f"localhost:{port}"), 200),
            (get.format("evil.example"), 403),
            (get.format(f"evil.example:{port}"), 403),
            (zero.format("evil.example", key, ""), 403),
            # Another page's request: without the key, or with it from another origin.
            (zero.format(here, "0" * 32, ""), 403),
            (zero.format(here, key, "Origin: http://evil.example\r\n"), 403),
            (zero.format(here, key, "Sec-Fetch-Site: cross-site\r\n"), 403),
            ("GET /zero HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 404),
            (zero.format(here, key, f"Origin: http://{here}\r\nSec-Fetch-Site: same-origin\r\n"), 204),
            (zero.format(here, key, ""), 204),
            # Its undo is held as tightly.
            (zero.replace("/zero", "/unzero").format(here, "0" * 32, ""), 403),
            (zero.replace("/zero", "/unzero").format(here, key, "Origin: http://evil.example\r\n"), 403),
            (zero.replace("/zero", "/unzero").format(here, key, ""), 204),
            # A huge body is refused from its headers, before any of it is read.
            ("POST /zero HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
             "Content-Length: 300000000\r\n\r\nxxxx", 413),
        ]
        for request, status in cases:
            with self.subTest(request=request.split("\r\n")[:2]):
                self.assertEqual(http(port, request.encode())[0], status)
        # Eight event streams (tabs, clients on the network): the page and /state still answer.
        streams = []
        for _ in range(8):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            streams.append(s)
            self.addCleanup(s.close)
        time.sleep(0.5)
        for path in ("/state", "/"):
            request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode()
            self.assertEqual(http(port, request, timeout=3)[0], 200)
        # A second server on the same port is an error, not a thief of requests.
        second = self.tool("live", cal, "--input", "-", "--http", str(port), stdin=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("taken", second.stderr)
        self.interrupt(live)

    def test_list_ports(self):
        done = self.tool("live", "--list-ports")
        self.assertEqual(done.returncode, 0, done.stderr)
        for line in done.stdout.splitlines():
            self.assertTrue(os.path.exists(line.split(" -> ")[0]), line)

    def test_usage_errors(self):
        raw, cal = self.simulate("u", seconds=1)
        cases = [
            (["live", cal, "--input", raw, "--http", "99999"], 2, "--http takes"),
            (["live", cal, "--input", raw, "--opentrack", "127.0.0.1:0"], 2, "--opentrack takes"),
            (["live", cal, "--input", raw, "--http", "192.0.2.1:0"], 1, "not an address of this machine"),
            (["replay", raw, cal, "--realtime"], 2, "give --out, --opentrack or --http"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                done = self.tool(*args)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)

    def test_the_page_state_says_what_opentrack_gets(self):
        # opentrack on a port nobody listens on, then on one that takes the
        # datagrams: /state says which, and shows the angles opentrack got.
        emulator, pty = self.emulate("--simulate", "still", "--loop", "--out-cal", "still.cal")
        self.addCleanup(emulator.kill)
        wait_for(lambda: os.path.exists(self.path("still.cal")), "the calibration")
        catcher = DatagramCatcher(self)
        for port, state, detail in [(free_port(), "failing", "nothing listens on 127.0.0.1:{}"),
                                    (catcher.port, "sending", "poses sent to 127.0.0.1:{}")]:
            with self.subTest(state=state):
                live = self.start("live", "still.cal", "--device", pty, "--no-zero-at-start", "--http", "0",
                                  "--opentrack", f"127.0.0.1:{port}")
                web = self.page_port(live)

                def frame():
                    request = f"GET /state HTTP/1.1\r\nHost: 127.0.0.1:{web}\r\nConnection: close\r\n\r\n"
                    return json.loads(http(web, request.encode())[1].split("\r\n\r\n", 1)[1])

                wait_for(lambda: (frame().get("opentrack") or {}).get("state") == state and
                         frame()["source"]["state"] == "open", "opentrack " + state, detail=lambda: str(frame()))
                now = frame()
                self.assertIn(detail.format(port), now["opentrack"]["detail"])
                self.assertEqual((now["source"]["name"], now["source"]["state"]), (pty, "open"))
                # The library's signs and opentrack's are opposite for a unit worn x forward.
                for ours, theirs in [("azimuth", "yaw"), ("elevation", "pitch"), ("roll", "roll")]:
                    self.assertEqual(now["opentrack"][theirs], -now[ours])
                self.interrupt(live)

    def test_sigusr1_recentres(self):
        raw, cal = self.simulate("z", seconds=1, profile="still")
        emulator, pty = self.emulate("--simulate", "still", "--loop", "--out-cal", "still.cal")
        self.addCleanup(emulator.kill)
        wait_for(lambda: os.path.exists(self.path("still.cal")), "the calibration")
        catcher = DatagramCatcher(self)
        live = self.start("live", "still.cal", "--device", pty, "--no-zero-at-start",
                          "--opentrack", f"127.0.0.1:{catcher.port}")
        wait_for(lambda: len(catcher.datagrams) > 50, "datagrams")
        pose = struct.unpack("=6d", catcher.datagrams[-1])[3:]
        self.assertGreater(max(abs(v) for v in pose), 1)
        self.send_when_handled(live, signal.SIGUSR1)
        time.sleep(0.5)
        pose = struct.unpack("=6d", catcher.datagrams[-1])[3:]
        self.assertLess(max(abs(v) for v in pose), 0.1)
        self.interrupt(live)
