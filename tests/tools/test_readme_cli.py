# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The README's tool commands and Python snippet, run as written from a copy
of the checkout's layout: they work and leave nothing outside build/. The
commands that serve a device or a port until stopped are left to their own
tests."""

import os
import re
import subprocess

from cli_support import TOOL, ToolTestCase

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# Commands that serve a device or a port until stopped; their own tests run them.
SERVING = ("$T live ", "$T emulate ")


def readme_block(language, first_line, holding):
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    blocks = re.findall(rf"```{language}\n(.*?)```", text, re.DOTALL)
    found = [b for b in blocks if b.startswith(first_line) and holding in b]
    if len(found) != 1:
        raise AssertionError(f"README has {len(found)} {language} blocks starting with {first_line!r}")
    return found[0]


class ReadmeTest(ToolTestCase):
    def checkout(self):
        """The scratch folder laid out as a checkout with a dev build."""
        os.symlink(os.path.join(SOURCE, "python"), self.path("python"))
        for link, target in (("build/dev/tools/tavrix", TOOL), ("build/dev/src/libtavrixalg.so",
                                                                 os.environ["TAVRIXALG_LIBRARY"])):
            os.makedirs(os.path.dirname(self.path(link)), exist_ok=True)
            os.symlink(os.path.abspath(target), self.path(link))

    def files_outside_build(self):
        found = []
        for folder, dirs, files in os.walk(self.dir):
            dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(folder, d), self.dir) not in ("build", "python")]
            found += [os.path.relpath(os.path.join(folder, f), self.dir) for f in files]
        return found

    def test_tool_commands_and_python_snippet_as_written(self):
        self.checkout()
        block = readme_block("sh", "T=build/dev/tools/tavrix", "--profile turns")
        commands = "".join(line + "\n" for line in block.splitlines() if not line.startswith(SERVING))
        self.assertIn("$T demo", commands)
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", commands], cwd=self.dir, capture_output=True,
                              text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("total rotation", done.stdout)
        for name in ("turns.raw", "turns.cal", "turns.truth.csv", "turns.csv", "turns.svg", "demo/mixed.svg"):
            self.assertTrue(os.path.isfile(self.path("build/" + name)), name)

        snippet = readme_block("python", "import tavrixalg", "build/turns.cal")
        env = {k: v for k, v in os.environ.items() if k not in ("TAVRIXALG_LIBRARY", "PYTHONPATH")}
        env.update(PYTHONPATH="python", PYTHONDONTWRITEBYTECODE="1")
        done = subprocess.run(["python3", "-c", snippet + "\nprint(type(q).__name__, len(data) // 20)"],
                              cwd=self.dir, env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, f"Quaternion {os.path.getsize(self.path('build/turns.raw')) // 20}\n")
        self.assertEqual(self.files_outside_build(), [])
