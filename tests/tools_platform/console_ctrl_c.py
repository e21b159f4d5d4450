#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Runs a program on a terminal of its own and presses Ctrl-C as a user would:
the byte 0x03 typed into the terminal once the program has printed READY.
On Linux the terminal turns it into SIGINT; under wine the console turns it
into a CTRL_C_EVENT. Prints the program's output; exits with its status.

usage: console_ctrl_c.py READY TIMEOUT_S PROGRAM [ARG...]"""
import os
import pty
import re
import select
import sys
import time


ESCAPES = re.compile(rb"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07)")


def visible(output):
    """The text as it reads on the screen: wine's console draws each
    character with cursor sequences around it and moves over spaces."""
    return re.sub(rb"[ \r]", b"", ESCAPES.sub(b"", output))


def main():
    ready, timeout = sys.argv[1].encode().replace(b" ", b""), float(sys.argv[2])
    command = sys.argv[3:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    output = b""
    pressed = False
    deadline = time.monotonic() + timeout
    status = None
    while time.monotonic() < deadline:
        readable, _, _ = select.select([master], [], [], 0.1)
        if readable:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            output += data
        if not pressed and ready in visible(output):
            # A moment for the program to reach its wait after printing.
            time.sleep(0.2)
            os.write(master, b"\x03")
            pressed = True
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = code
            break
    if status is None:
        os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
        sys.stdout.write(output.decode(errors="replace"))
        print("\nconsole_ctrl_c: no exit within %g s (Ctrl-C %s)" % (timeout, "sent" if pressed else "not sent"))
        return 124
    # Whatever is still buffered in the terminal.
    try:
        while select.select([master], [], [], 0.1)[0]:
            data = os.read(master, 4096)
            if not data:
                break
            output += data
    except OSError:
        pass
    sys.stdout.write(output.decode(errors="replace"))
    if not pressed:
        print("\nconsole_ctrl_c: the program never printed %r" % ready.decode())
        return 125
    return os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)


if __name__ == "__main__":
    sys.exit(main())
