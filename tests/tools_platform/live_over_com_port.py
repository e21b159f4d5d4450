#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The Windows tool tracking live over a real serial path, as a user runs it:
the Linux tool's emulated unit on a pseudo-terminal, linked into the wine
prefix as COM5; `tavrix.exe live --device COM5` on a console of its own with
a CSV, opentrack datagrams to a loopback port and the live page; the
system's chromium loading that page; Ctrl-C typed on the console at the end.
Checks that the CSV equals the Linux tool's replay of the same recording
value for value, that every datagram decodes to the CSV's angles, that the
page drew updates with the angles the tool wrote, that the page server
refuses the Linux tests' hostile clients as the Linux one does while the
page and /state go on answering, and that Ctrl-C ends the run with 0. Every wait is bounded; every process is stopped.

usage: live_over_com_port.py LINUX_TOOL WINE64 TAVRIX_EXE WORK_DIR"""
import csv
import json
import os
import pty
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "live"))
from console_ctrl_c import visible  # noqa: E402
from hostile_clients import ANSWER_S, attack_table, get, statuses  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BROWSER = os.path.join(HERE, "..", "live", "browser", "run_browser_test.sh")
WAIT_S = 120
failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures += 1


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


class Console:
    """A program on a terminal of its own (wine gives it a console there).

    A thread reads the terminal all the time, as a console window does: a
    terminal nobody reads fills up, and wine's console then holds up the
    program's writes (the status line) and, as seen under load, its page too."""

    def __init__(self, command, cwd):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvp(command[0], command)
        self._output = b""
        self._lock = threading.Lock()
        self.status = None
        threading.Thread(target=self._read_terminal, daemon=True).start()

    def _read_terminal(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self._lock:
                self._output += chunk

    @property
    def output(self):
        with self._lock:
            return self._output

    def pump(self, seconds):
        """Waits up to `seconds` while the program runs, noting its exit."""
        deadline = time.monotonic() + seconds
        while self.status is None:
            done, code = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = os.waitstatus_to_exitcode(code)
            elif time.monotonic() < deadline:
                time.sleep(0.05)
            else:
                break

    def wait_for(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.status is None:
            found = re.search(pattern, visible(self.output))
            if found:
                return found
            self.pump(0.2)
        return re.search(pattern, visible(self.output))

    def press_ctrl_c(self):
        os.write(self.master, b"\x03")

    def stop(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)


def catch_datagrams():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.2)
    caught = []
    stopping = threading.Event()

    def run():
        while not stopping.is_set():
            try:
                caught.append(sock.recv(1024))
            except socket.timeout:
                pass
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return sock.getsockname()[1], caught, stopping


def refusals(wine64, exe, work, com5):
    """What a Windows user gets wrong with a COM port, and what each gets."""
    cases = [
        (["--device", "COM5", "--out", "COM5"], 2, "refusing"),
        (["--device", "com5", "--out", "\\\\.\\COM5"], 2, "is the serial line 'com5'"),
        (["--device", "\\\\.\\COM5", "--out", "COM5:"], 2, "is the serial line"),
        (["--device", "COM5", "--baud", "7"], 2, "--baud"),
        (["--device", "COM0", "--once", "--out", "x.csv"], 1, "COM0"),
        (["--device", "COM77", "--once", "--out", "x.csv"], 1, "COM77"),
    ]
    for args, code, words in cases:
        done = subprocess.run([wine64, exe, "live", "unit.cal", *args], cwd=work, capture_output=True, text=True,
                              timeout=WAIT_S, stdin=subprocess.DEVNULL)
        check(done.returncode == code and words in done.stderr,
              f"live {' '.join(args)}: exit {done.returncode}, {done.stderr.strip().splitlines()[:1]}")
    check(not any(os.path.exists(os.path.join(work, f)) for f in ("COM5", "x.csv")), "no file was written")


def hostile_clients_against(url):
    """Each hostile client of the Linux page tests against tavrix.exe's page:
    the same answers, the page and /state within a second while it runs, and
    the view never zeroed."""
    port = int(url.rstrip("/").rsplit(":", 1)[1])
    status, page, took = get(port, "/", timeout=10)
    marker = b'name="tavrix-key" content="'
    if status != 200 or marker not in page:
        check(False, f"tavrix.exe's page answers GET / with its key (status {status}, {len(page)} bytes "
              f"in {took:.1f} s)")
        return
    key = page.split(marker)[1].split(b'"')[0].decode()
    for name, (make, expected) in attack_table(port, key).items():
        if name == "500 idle connections":
            # Under wine every accept and close goes through the wineserver: 500 at
            # once stall the whole program (the serial line's reader too) for
            # seconds, which says nothing of Windows itself.
            continue
        attack = make()
        try:
            time.sleep(0.3)
            answers = [get(port, path, timeout=5) for path in ("/", "/state")]
        finally:
            attack.close()
        slowest = max(took for _, _, took in answers)
        refused = expected is None or all(statuses(a) == expected for a in attack.answers)
        # /state was asked for after every request of the attack was sent.
        zeroed = answers[1][0] != 200 or b'"zeroed":false' not in answers[1][1]
        check(all(s == 200 for s, _, _ in answers) and slowest < ANSWER_S and refused and not zeroed,
              f"tavrix.exe's page under '{name}': answers {[s for s, _, _ in answers]} in {slowest * 1000:.0f} ms, "
              f"refused as on Linux ({[statuses(a) for a in attack.answers]}), not zeroed")


def end_emulator(emulator, com5):
    """Stops the emulated unit and takes its port out of the prefix."""
    if emulator.poll() is None:
        emulator.kill()
    emulator.wait()
    if os.path.lexists(com5):
        os.remove(com5)


def main():
    linux_tool, wine64, exe, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    com5 = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com5")

    def linux(*args):
        done = subprocess.run([linux_tool, *args], cwd=work, capture_output=True, text=True, timeout=WAIT_S)
        if done.returncode != 0:
            raise SystemExit("tavrix " + " ".join(args) + ": " + done.stderr)

    # 25 s of head turns: long enough for the page to be loaded while records flow.
    linux("simulate", "--profile", "turns", "--seconds", "25", "--seed", "4", "--out", "unit")
    linux("replay", "unit.raw", "unit.cal", "--out", "replay.csv")
    port, datagrams, stop_catching = catch_datagrams()
    refusals(wine64, exe, work, com5)

    emulator = subprocess.Popen([linux_tool, "emulate", "unit.raw"], cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
    live = None
    try:
        pts = emulator.stdout.readline().strip()
        if os.path.lexists(com5):
            os.remove(com5)
        os.symlink(pts, com5)
        for name in ("live.csv",):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        live = Console([wine64, exe, "live", "unit.cal", "--device", "COM5", "--out", "live.csv",
                        "--opentrack", f"127.0.0.1:{port}", "--http", "127.0.0.1:0"], work)
        found = live.wait_for(rb"liveviewat(http://[0-9.:]+/)", WAIT_S)
        check(found is not None, "tavrix.exe serves its page (" + (found.group(1).decode() if found else "no address")
              + ")")
        if found is None:
            print(visible(live.output).decode(errors="replace"))
            return 1
        url = found.group(1).decode()
        browser = subprocess.run(["bash", BROWSER, os.path.join(work, "browser"), "served_page.test.mjs"],
                                 env={**os.environ, "TAVRIX_PAGE_URL": url}, capture_output=True, text=True,
                                 timeout=3 * WAIT_S)
        live.pump(0)
        print("\n".join("     chromium: " + l for l in browser.stdout.splitlines() if not l.startswith("event ")))
        check(browser.returncode == 0, "chromium loads the Windows program's page and sees updates")
        if browser.returncode != 0:
            # Whether the program's server or the browser was the slow one.
            port_of_page = int(url.rstrip("/").rsplit(":", 1)[1])
            for path in ("/", "/state"):
                status, body, took = get(port_of_page, path, timeout=10)
                print(f"     GET {path} now: status {status}, {len(body)} bytes in {took:.1f} s")
            print(visible(live.output).decode(errors="replace")[-1500:])
        events = [json.loads(l[6:]) for l in browser.stdout.splitlines() if l.startswith("event ")]
        hostile_clients_against(url)
        live.pump(0)

        # Every record sent; the line then goes quiet, and the user presses Ctrl-C.
        deadline = time.monotonic() + WAIT_S
        while emulator.poll() is None and time.monotonic() < deadline:
            live.pump(0.2)
        check(emulator.returncode == 0, "the emulated unit sent its whole recording")
        # The status line counts every record once the last has been read; a
        # loaded machine may take more than a moment to get there.
        sent = len(read_rows(os.path.join(work, "replay.csv"))) - 1
        live.wait_for(rb"\b%drecords" % sent, WAIT_S)
        live.pump(0.5)
        live.press_ctrl_c()
        live.pump(30)
        check(live.status == 0, f"Ctrl-C on the console ends tavrix.exe live with 0 ({live.status})")
        stop_catching.set()

        replay = read_rows(os.path.join(work, "replay.csv"))
        got = read_rows(os.path.join(work, "live.csv")) if os.path.exists(os.path.join(work, "live.csv")) else []
        check(got == replay, f"the CSV equals the Linux replay value for value ({len(got) - 1} and "
              f"{len(replay) - 1} rows)")
        header = replay[0]
        at = {name: header.index(name) for name in ("time_s", "answer", "azimuth_deg", "elevation_deg", "roll_deg")}
        answered = [r for r in replay[1:] if r[at["answer"]] == "1"]
        time.sleep(0.3)
        check(len(datagrams) == len(answered), f"{len(datagrams)} datagrams for {len(answered)} results")
        worst = 0.0
        for datagram, row in zip(datagrams, answered):
            x, y, z, yaw, pitch, roll = struct.unpack("=6d", datagram)
            # opentrack's signs for a unit worn x forward, z up: the angles negated.
            for value, name in ((-yaw, "azimuth_deg"), (-pitch, "elevation_deg"), (-roll, "roll_deg")):
                worst = max(worst, abs(value - float(row[at[name]])))
        check(len(datagrams) > 0 and worst <= 5e-7 + 1e-12, f"the datagrams decode to the CSV's angles (worst {worst:.1e})")
        if events:
            ev = events[-1]
            row = next((r for r in replay[1:] if r[at["time_s"]] == f"{ev['time_s']:.5f}"), None)
            gap = None if row is None else max(abs(float(row[at[n]]) - ev[k]) for n, k in (
                ("azimuth_deg", "azimuth"), ("elevation_deg", "elevation"), ("roll_deg", "roll")))
            check(gap is not None and gap <= 1e-6, f"the page's last event is the CSV's row at {ev['time_s']} s "
                  f"(difference {gap})")
        if failures:
            print(visible(live.output).decode(errors="replace")[-3000:])
    finally:
        if live is not None:
            live.stop()
        end_emulator(emulator, com5)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
