#!/usr/bin/env python3
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The Windows tool started as from Explorer: `tavrix.exe` with no arguments
on a console of its own serves the start page (the browser Windows would
open is left out: winebrowser is disabled). The system's chromium sees the
ports wine lists and chooses COM5 (the Linux emulator's pseudo-terminal
linked into the wine prefix, which wine's own list leaves out),
starts tracking into a UDP socket, recentres and stops; the settings file
in %APPDATA%\\tavrix is written, and the next start with no arguments reads
it back and tracks at once. Ctrl-C ends each run with 0. Every wait is
bounded; every process is stopped.

usage: start_page_over_com_port.py LINUX_TOOL WINE64 TAVRIX_EXE WORK_DIR"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_ctrl_c import visible  # noqa: E402
import live_over_com_port  # noqa: E402
from live_over_com_port import BROWSER, WAIT_S, Console, check, end_emulator  # noqa: E402


def state_of(url):
    with urllib.request.urlopen(url + "state", timeout=10) as answer:
        return json.load(answer)


def start_with_no_arguments(wine64, exe, work):
    tool = Console([wine64, exe], work)
    found = tool.wait_for(rb"startpageisat(http://[0-9.:]+/)", WAIT_S)
    check(found is not None, "tavrix.exe with no arguments serves the start page")
    if found is None:
        print(visible(tool.output).decode(errors="replace"))
    return tool, found.group(1).decode() if found else None


def ctrl_c(tool, what):
    tool.press_ctrl_c()
    tool.pump(30)
    check(tool.status == 0, f"Ctrl-C ends {what} with 0 ({tool.status})")


def main():
    linux_tool, wine64, exe, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    prefix = os.environ["WINEPREFIX"]
    com5 = os.path.join(prefix, "dosdevices", "com5")
    # What a double-click would open in the user's browser; the test's chromium loads the page instead.
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "winebrowser.exe=d"
    for old in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "tavrix")):
        shutil.rmtree(old)

    emulator = subprocess.Popen([linux_tool, "emulate", "--simulate", "still", "--loop", "--out-cal", "unit.cal"],
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    tool = None
    try:
        pts = emulator.stdout.readline().strip()
        if os.path.lexists(com5):
            os.remove(com5)
        os.symlink(pts, com5)
        calibration = "Z:" + os.path.realpath(os.path.join(work, "unit.cal")).replace("/", "\\")

        tool, url = start_with_no_arguments(wine64, exe, work)
        if url is None:
            return 1
        browser = subprocess.run(["bash", BROWSER, os.path.join(work, "browser"), "served_start_page.test.mjs"],
                                 env={**os.environ, "TAVRIX_PAGE_URL": url, "TAVRIX_PORT_NAME": "COM5",
                                      "TAVRIX_CALIBRATION": calibration, "TAVRIX_PORT_UNLISTED": "1"},
                                 capture_output=True, text=True, timeout=4 * WAIT_S)
        print("\n".join("     chromium: " + line for line in browser.stdout.splitlines()))
        check(browser.returncode == 0, "chromium picks COM5, tracks, recentres and stops")
        tool.pump(0.5)
        check(re.search(rb"recentred", visible(tool.output)) is not None, "the recentre reached the live run")
        kept = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "tavrix",
                                      "settings.toml"))
        text = open(kept[0], encoding="utf-8").read() if kept else ""
        check('device = "COM5"' in text and "unit.cal" in text,
              "%APPDATA%\\tavrix\\settings.toml holds the choices: " + repr(text))
        ctrl_c(tool, "the start page")

        # The next double-click tracks with what was kept, and the page shows it.
        tool, url = start_with_no_arguments(wine64, exe, work)
        if url is None:
            return 1
        state = {}
        for _ in range(int(WAIT_S / 0.2)):
            state = state_of(url)
            if state.get("tracking"):
                break
            tool.pump(0.2)
        check(state.get("tracking") is True and state.get("settings", {}).get("device") == "COM5",
              "the next start reads the settings back and tracks at once: " + json.dumps(state.get("settings")))
        ctrl_c(tool, "the start page while tracking")
        if live_over_com_port.failures:
            print(visible(tool.output).decode(errors="replace")[-3000:])
    finally:
        if tool is not None:
            tool.stop()
        end_emulator(emulator, com5)
    return 1 if live_over_com_port.failures else 0


if __name__ == "__main__":
    sys.exit(main())
