# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Running the tavrix tool and making its input files, for the CLI tests."""

import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

from tavrixalg import records

TOOL = os.environ.get("TAVRIX_TOOL", "tavrix")

# Channels: magnetometer x, y, z; accelerometer y, x; gyro y, x; accelerometer z.
# With the identity calibration the unit reads as tilted in roll and azimuth.
TILTED_CODES = [records.volts_code(v) for v in (0.3, 0.1, 0.4, 0.5, 0.0, 0.0, 0.0, 0.866)]


def run_tool(*args, cwd=None):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, cwd=cwd, timeout=120)


def still_stream(count, counter_step=1, record_format=0):
    build = records.format0_record if record_format == 0 else records.format1_record
    modulus = 256 if record_format == 0 else 128
    return b"".join(build((i * counter_step) % modulus, TILTED_CODES) for i in range(count))


def parse_csv(text):
    return list(csv.DictReader(io.StringIO(text)))


class ToolTestCase(unittest.TestCase):
    """A scratch folder per test, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tavrix-cli-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(self.path(name), mode) as f:
            f.write(data)
        return self.path(name)

    def run_ok(self, *args):
        done = run_tool(*args, cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def assert_fails(self, args, code, message):
        done = run_tool(*args, cwd=self.dir)
        self.assertEqual(done.returncode, code, done.stderr)
        self.assertIn(message, done.stderr)
        return done
