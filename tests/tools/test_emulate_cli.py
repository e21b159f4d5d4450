# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""emulate reads its stream as it sends it: a FIFO with a few records already
serves them, and bad streams are refused before the link opens."""

import os
import socket
import subprocess
import threading
import time

from cli_support import TOOL, ToolTestCase, still_stream


class EmulateStreamTest(ToolTestCase):
    def test_serves_records_before_the_stream_ends(self):
        fifo = self.path("stream.fifo")
        os.mkfifo(fifo)
        records = still_stream(3)
        proc = subprocess.Popen([TOOL, "emulate", fifo, "--tcp-listen", "0"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.kill)
        writer = open(fifo, "wb", buffering=0)
        self.addCleanup(writer.close)
        writer.write(records)
        # Read whole, the stream would end only when the writer closes.
        address = []
        reading = threading.Thread(target=lambda: address.append(proc.stdout.readline()))
        reading.start()
        reading.join(20)
        self.assertTrue(address and address[0].startswith("127.0.0.1:"), address)
        host, port = address[0].strip().rsplit(":", 1)
        with socket.create_connection((host, int(port)), timeout=20) as peer:
            got = b""
            while len(got) < len(records):
                chunk = peer.recv(len(records) - len(got))
                self.assertTrue(chunk, "the emulator closed early")
                got += chunk
            self.assertEqual(got, records)
            writer.close()
            _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, err)
        self.assertIn("sent 3 records (60 bytes)", err)

    def test_a_host_that_reads_late_gets_the_last_records(self):
        # The unit's end of a pseudo-terminal closing drops what the host has
        # not read: a host busy for two seconds after the last record (wine
        # under load, say) must still get every byte.
        records = still_stream(8)
        stream = self.write("late.raw", records)
        proc = subprocess.Popen([TOOL, "emulate", stream], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.kill)
        slave = os.open(proc.stdout.readline().strip(), os.O_RDONLY | os.O_NOCTTY)
        self.addCleanup(os.close, slave)
        time.sleep(2)
        got = b""
        while len(got) < len(records):
            try:
                chunk = os.read(slave, 4096)
            except OSError:  # hung up: the emulator closed with bytes unread
                break
            if not chunk:
                break
            got += chunk
        self.assertEqual(got, records)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, err)

    def test_a_loop_joins_without_a_gap_in_the_counter(self):
        # A perfect unit's 40 records, looped: the counter runs on across each
        # seam as a unit's would, so a reader sees no dropped record there.
        def counter(record, record_format):
            return record[1] if record_format == 1 else (record[1] & 0x7F) * 2 + ((record[0] >> 6) & 1)

        for record_format, modulus in ((0, 256), (1, 128)):
            with self.subTest(format=record_format):
                stream = self.write(f"loop{record_format}.raw", still_stream(40, record_format=record_format))
                proc = subprocess.Popen([TOOL, "emulate", stream, "--loop", "--tcp-listen", "0"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(proc.kill)
                host, port = proc.stdout.readline().strip().rsplit(":", 1)
                got = b""
                with socket.create_connection((host, int(port)), timeout=20) as peer:
                    while len(got) < 20 * 300:
                        chunk = peer.recv(20 * 300 - len(got))
                        self.assertTrue(chunk, "the emulator closed early")
                        got += chunk
                proc.kill()
                proc.wait(timeout=20)
                counters = [counter(got[i:i + 20], record_format) for i in range(0, len(got), 20)]
                steps = {(b - a) % modulus for a, b in zip(counters, counters[1:])}
                self.assertEqual(steps, {1}, counters)
                # Only the counter is rewritten: the records are the file's.
                self.assertEqual([got[i + 2:i + 20] for i in range(0, 800, 20)],
                                 [got[i + 2:i + 20] for i in range(800, 1600, 20)])

    def test_bad_streams_and_options_are_refused_before_the_link_opens(self):
        empty = self.write("empty.raw", b"")
        cases = [
            (["emulate", empty], None, 1, "'" + empty + "' holds no records"),
            (["emulate", self.write("ragged.raw", still_stream(2) + b"\0")], None, 1,
             "has 41 bytes, not a whole number"),
            (["emulate", "-"], b"\0" * 5, 1, "standard input holds no records, only 5 bytes"),
            (["emulate", "-", "--loop"], still_stream(2), 2, "--loop needs a file it can read again"),
            (["emulate", empty, "--mag-distortion", "1"], None, 2, "--mag-distortion goes with --simulate"),
            (["emulate", "--simulate", "dance", "--mag-distortion", "2"], None, 2,
             "--mag-distortion must be a number from 0 to 1.5, not '2'"),
            (["emulate", "--simulate", "dance", "--mag-turn", "nan"], None, 2,
             "--mag-turn must be a number from -15 to 15, not 'nan'"),
        ]
        for args, data, code, message in cases:
            with self.subTest(args=args):
                done = subprocess.run([TOOL, *args], input=data, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(done.stdout, b"")
                self.assertIn(message, done.stderr.decode())
