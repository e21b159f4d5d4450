# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""--config FILE: a command's options kept in a file under the command line's names."""

import io
import os
import signal
import subprocess
import time
import xml.etree.ElementTree as ET

from cli_support import TOOL, ToolTestCase

SVG = "{http://www.w3.org/2000/svg}"
REPLAY = """index,time_s,answer,azimuth_deg,elevation_deg,roll_deg
0,0.0,1,10,1,0
1,0.5,1,12,2,0
"""
COMMANDS = ["simulate", "replay", "eval", "plot", "demo", "live", "record", "emulate", "calibrate"]


class ConfigFileTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.replay = self.write("replay.csv", REPLAY)

    def title_of(self, name):
        root = ET.parse(self.path(name)).getroot()
        return next(root.iter(SVG + "text")).text

    def test_good_files(self):
        # (file, extra command-line words, the picture written, its title)
        cases = [
            ('out = "a.svg"\ntitle = "From the file"\n', [], "a.svg", "From the file"),
            # INI's comments and section, bare values, a byte-order mark, CR LF.
            ("\ufeff; plot settings\r\n[plot]\r\nout=b.svg\r\ntitle = Bare words # a comment\r\n", [], "b.svg",
             "Bare words"),
            ("out = 'c #1.svg'\ntitle = \"say \\\"hi\\\"\"\n", [], "c #1.svg", 'say "hi"'),
            # The command line wins, option by option.
            ('out = "d.svg"\ntitle = "file"\n', ["--title", "line"], "d.svg", "line"),
            ('out = "e.svg"\n', ["--out", "f.svg"], "f.svg", "Output"),
            ("--out = g.svg\nraw = false\n", [], "g.svg", "Output"),
        ]
        for number, (text, extra, picture, title) in enumerate(cases):
            with self.subTest(case=number):
                config = self.write(f"good{number}.toml", text.encode())
                self.run_ok("plot", self.replay, "--config", config, *extra)
                self.assertEqual(self.title_of(picture), title)
                self.assertFalse(os.path.exists(self.path("e.svg")))

    def test_bad_files_name_the_line_and_write_nothing(self):
        cases = [
            ('out = "x.svg"\nbogus = 1\n', ":2: unknown option 'bogus' for 'tavrix plot'"),
            ("raw = yes\n", ":1: option 'raw' is a flag: true or false, not 'yes'"),
            ("\n\ntitle =\n", ":3: option 'title' has an empty value"),
            ("# x\nout x.svg\n", ":2: expected NAME = VALUE, not 'out x.svg'"),
            ('title = "open\n', ":1: the value has no closing \""),
            ("title = a\ntitle = b\n", ":2: option 'title' is given more than once"),
            ('title = ["a", "b"]\n', ":1: option 'title' takes one value, not a list"),
            ("title = a b\" c\" d", ""),  # bare words with a quote inside are a value
            ("[live]\nout = x.svg\n", ":1: section [live] is not [plot]"),
            ("config = other.toml\n", ":1: a config file cannot name another one"),
            ('out = "C:\\temp\\x.svg"\n', ":1: only \\\" and \\\\ are escapes"),
            ("title = a\x00b\n", ":1: not a text file"),
        ]
        for number, (text, message) in enumerate(cases):
            with self.subTest(text=text):
                config = self.write(f"bad{number}.toml", text.encode())
                if not message:
                    self.run_ok("plot", self.replay, "--config", config, "--out", self.path("ok.svg"))
                    continue
                self.assert_fails(["plot", self.replay, "--config", config], 2, f"bad{number}.toml{message}")
                self.assertFalse(os.path.exists(self.path("x.svg")))
                self.assertFalse(os.path.exists(self.path("plot.svg")))
        self.assert_fails(["plot", self.replay, "--config", self.path("none.toml")], 2,
                          "cannot open the config file")
        self.assert_fails(["plot", self.replay, "--config", "-"], 2, "takes a file, not standard input")
        self.write("huge.toml", "# " + "x" * 70000 + "\n")
        self.assert_fails(["plot", self.replay, "--config", self.path("huge.toml")], 2, "over 64 KiB")

    def test_repeatable_options_keep_the_file_order(self):
        # live's --unit belongs to the source just before it, so lines keep their order.
        self.run_ok("simulate", "--profile", "turns", "--seconds", "1", "--out", self.path("s"))
        config = self.write("two.toml", 'input = "s.raw"\nunit = 2\ninput = s.raw\nunit = 0\nout = live.csv\n')
        # A file named by --input is followed as it grows: the run ends when told to.
        live = subprocess.Popen([TOOL, "live", self.path("s.cal"), "--config", config], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(self.path("live.csv")) if os.path.exists(self.path("live.csv")) else io.StringIO() as f:
                if len(f.read().splitlines()) == 1 + 2 * 160:
                    break
            time.sleep(0.1)
        live.send_signal(signal.SIGINT)
        _, err = live.communicate(timeout=30)
        self.assertEqual(live.returncode, 0, err)
        self.assertIn("unit 2 (s.raw): 160 records", err)
        self.assertIn("unit 0 (s.raw): 160 records", err)
        with open(self.path("live.csv")) as f:
            self.assertEqual({row.split(",")[0] for row in f.read().splitlines()[1:]}, {"0", "2"})

    def test_every_command_reads_it(self):
        config = self.write("every.toml", "\nnot-an-option = 1\n")
        for command in COMMANDS:
            with self.subTest(command=command):
                self.assert_fails([command, "--config", config], 2,
                                  f"every.toml:2: unknown option 'not-an-option' for 'tavrix {command}'")
                help_text = self.run_ok(command, "--help").stdout
                self.assertIn("--config FILE", help_text)
