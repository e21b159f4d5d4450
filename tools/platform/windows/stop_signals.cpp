// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/stop_signals.hpp"

#include <windows.h>
#include <atomic>

namespace tavrix::platform {

namespace {

std::atomic<bool> stop_flag{false};
std::atomic<stop_wake> wake_function{nullptr};
std::atomic<void*> wake_context{nullptr};
std::atomic<bool> installed{false};
// No signal asks for it on Windows: the start page's button does.
std::atomic<bool> recentre_flag{false};

void wake_waiter() {
    const stop_wake wake = wake_function.load();
    if (wake != nullptr) {
        wake(wake_context.load());
    }
}

// Windows runs this on a thread of its own, so it may wake the main loop
// directly. For a closing console, logoff or shutdown the process ends as
// soon as the handler returns: it waits instead, and the program's own exit
// ends it once the files are finished (Windows allows about five seconds).
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stop_flag = true;
            wake_waiter();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stop_flag = true;
            wake_waiter();
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void install_stop_handlers(stop_wake wake, void* context) {
    wake_context = context;
    wake_function = wake;
    if (installed.exchange(true)) {
        return;
    }
    // A program started with Ctrl-C disabled (a new process group) gets it back.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested() { return stop_flag; }

void request_stop() {
    stop_flag = true;
    wake_waiter();
}

void clear_stop_request() { stop_flag = false; }

bool stop_handlers_installed() { return installed; }

bool take_recentre_request() { return recentre_flag.exchange(false); }

void request_recentre() {
    recentre_flag = true;
    wake_waiter();
}

}  // namespace tavrix::platform
