#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The far end of a test serial line: a pseudo-terminal whose master sends
back every byte it receives. Links the slave as LINK (a wine prefix's
dosdevices/comN), prints the slave's path, and echoes until SIGTERM."""
import os
import pty
import select
import signal
import sys
import tty


def main():
    link = sys.argv[1]
    master, slave = pty.openpty()
    # Raw from the start: no echo of its own, no line editing, no translation.
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(slave_path, link)
    running = True

    def stop(*_):
        nonlocal running
        running = False

    signal.signal(signal.SIGTERM, stop)
    print(slave_path, flush=True)
    try:
        while running:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                continue
            data = os.read(master, 4096)
            while data:
                data = data[os.write(master, data):]
    except InterruptedError:
        pass
    finally:
        os.unlink(link)


if __name__ == "__main__":
    main()
