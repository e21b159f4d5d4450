# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Hostile clients on 127.0.0.1 against live's page server: each attack runs
while the page and /state are asked for, and each has its bound on the live
process's memory, the page's answers, the tracking's rate and the action."""

import json
import re
import signal
import socket
import time

from hostile_clients import ANSWER_S, action, attack_table, get, raw, read_answers, status_kb, statuses, trickle
from live_support import LiveTestCase, wait_for

# Each attack may cost the server this much resident memory at most: the
# server holds at most 64 connections of at most ~70 KB each.
MEMORY_BOUND_KB = 16 * 1024


class PageServerTest(LiveTestCase):
    def start_live(self):
        raw_, cal = self.simulate("still", seconds=1, profile="still")
        emulator, pty = self.emulate("--simulate", "still", "--loop")
        self.addCleanup(emulator.kill)
        live = self.start("live", cal, "--device", pty, "--http", "0")
        wait_for(lambda: "live view at" in self.stderr_of(live), "the page's address")
        port = int(self.stderr_of(live).split("live view at http://127.0.0.1:")[1].split("/")[0])
        status, page, _ = get(port, "/", timeout=5)
        self.assertEqual(status, 200)
        key = re.search(rb'name="tavrix-key" content="([0-9a-f]{32})"', page).group(1).decode()
        return live, port, key

    def state(self, port):
        status, body, _ = get(port, "/state", timeout=5)
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_hostile_clients_each_within_their_bounds(self):
        live, port, key = self.start_live()
        wait_for(lambda: (self.state(port)["time_s"] or 0) > 1, "records")
        cases = attack_table(port, key)
        start_hwm = status_kb(live.pid, "VmHWM")
        for name, (make, expected) in cases.items():
            with self.subTest(attack=name):
                rss = status_kb(live.pid, "VmRSS")
                unit_time, since = self.state(port)["time_s"], time.monotonic()
                attack = make()
                try:
                    time.sleep(0.3)  # the attack under way
                    for path in ("/", "/state"):
                        status, _, took = get(port, path)
                        self.assertEqual(status, 200, path)
                        self.assertLess(took, ANSWER_S, path)
                finally:
                    attack.close()
                if expected is not None:
                    for answer in attack.answers:
                        self.assertEqual(statuses(answer), expected, answer[:200])
                grown = status_kb(live.pid, "VmHWM") - rss
                self.assertLess(grown, MEMORY_BOUND_KB, f"resident memory grew {grown} kB")
                state = self.state(port)
                self.assertFalse(state["zeroed"], "the action was taken")
                # The unit's time goes on with the wall's: the records keep their rate.
                pace = (state["time_s"] - unit_time) / (time.monotonic() - since)
                self.assertGreater(pace, 0.5, "tracking slowed")
        self.assertLess(status_kb(live.pid, "VmHWM") - start_hwm, MEMORY_BOUND_KB)
        # The page's own way still works.
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(action(port, key)[:-2] + b"Connection: close\r\n\r\n")
            self.assertEqual(statuses(read_answers(s)), [204])
        wait_for(lambda: self.state(port)["zeroed"], "the page's own recentre")
        self.interrupt(live)

    def test_sigterm_with_trickling_clients_ends_within_a_second(self):
        raw_, cal = self.simulate("still", seconds=1, profile="still")
        for command in ("live", "calibrate"):
            with self.subTest(command=command):
                emulator, pty = self.emulate("--simulate", "still", "--loop")
                self.addCleanup(emulator.kill)
                extra = ["--out", self.path("new.cal")] if command == "calibrate" else []
                proc = self.start(command, cal, "--device", pty, "--http", "0", *extra)
                wait_for(lambda: " at http://127.0.0.1:" in self.stderr_of(proc), "the page's address")
                port = int(self.stderr_of(proc).split(" at http://127.0.0.1:")[1].split("/")[0])
                attack = trickle(port, 10, seconds=8)
                time.sleep(1.0)
                start = time.monotonic()
                proc.send_signal(signal.SIGTERM)
                stderr = self.finish(proc, 0)
                took = time.monotonic() - start
                attack.close()
                self.assertLess(took, 1.0, stderr)
                self.assertIn(f"tavrix {command}: ", stderr)
