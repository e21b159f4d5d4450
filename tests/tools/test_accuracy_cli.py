# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""scripts/accuracy on what a user may hand it by mistake: one line saying what
is wrong and exit 2, never a Python traceback; and a small table when the
trials are there."""

import os
import subprocess
import sys
import unittest

from cli_support import TOOL, ToolTestCase, run_tool

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts",
                      "accuracy")


def run_accuracy(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, timeout=300)


class AccuracyScriptTest(ToolTestCase):
    def trial(self, name, profile="pan", seconds=6):
        done = run_tool("simulate", "--profile", profile, "--seconds", seconds, "--out", self.path(name))
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_mistakes_get_one_line_and_exit_2(self):
        os.mkdir(self.path("unnumbered"))
        self.trial("unnumbered/turns")
        os.mkdir(self.path("incomplete"))
        self.write("incomplete/01_pan.raw", b"")
        os.mkdir(self.path("empty"))
        text = self.write("notes.txt", "not a folder\n")
        not_a_program = self.write("tool.sh", "this is no program\n")
        os.chmod(not_a_program, 0o755)
        cases = [
            (["--data", self.path("nowhere")], "the data folder " + self.path("nowhere") + " does not exist"),
            (["--data", text], "is not a folder"),
            (["--data", self.path("empty")], "no trials (NN_NAME.raw) in"),
            (["--data", self.path("unnumbered")], "trial 'turns' in " + self.path("unnumbered") + " has no number"),
            (["--data", self.path("incomplete")], "lacks 01_pan.cal, 01_pan.truth.csv"),
            (["--tool", text], "is not executable"),
            (["--tool", self.path("nowhere")], "no tavrix program at"),
            (["--tool", not_a_program, "--data", self.path("unnumbered"), "--simulator"], "cannot run"),
            (["--jobs", "0", "--tool", TOOL], "--jobs must be 1 or more"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                if "--tool" not in args:
                    args = args + ["--tool", TOOL]
                done = run_accuracy(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                self.assertIn(message, done.stderr)

    def test_table_of_a_small_folder(self):
        os.mkdir(self.path("trials"))
        self.trial("trials/01_pan")
        self.trial("trials/24_pan")
        done = run_accuracy("--data", self.path("trials"), "--tool", TOOL, "--markdown")
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [line for line in done.stdout.splitlines() if line.startswith("| ")]
        self.assertEqual([r.split(" | ")[0] for r in rows],
                         ["| trial", "| 01_pan", "| 24_pan", "| **mean, undisturbed**", "| **mean, disturbed**"])


if __name__ == "__main__":
    unittest.main()
