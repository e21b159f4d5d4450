// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Stop requests from outside: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C,
// Ctrl-Break, the console window closing, logoff and shutdown on Windows.
// A command that installs them finishes its files and exits normally.
#pragma once

namespace tavrix::platform {

// Called on an ordinary thread (never inside a signal handler) after each
// stop request, to wake whatever waits; it must not block.
using stop_wake = void (*)(void* context);

// Installs the handlers (once; a later call only replaces the wake-up).
// Windows gives a closing console about five seconds: the handler holds the
// process that long so the command can finish its files.
void install_stop_handlers(stop_wake wake = nullptr, void* context = nullptr);
bool stop_requested();
// Acts as if a stop had come from outside (tests, and a command that ends itself).
void request_stop();
// Forgets a stop that was handled, for a command run again in the same process.
void clear_stop_request();
// Whether install_stop_handlers() ran: a command handles stops itself.
bool stop_handlers_installed();
// True once after a request to recentre ("zero here") came from outside:
// SIGUSR1 on POSIX (`kill -USR1 PID`, e.g. from a key binding); Windows has
// no such signal, and the page's button does it there. Each request also
// wakes whatever waits, as a stop does.
bool take_recentre_request();
// Acts as if a request to recentre had come from outside (the start page's
// button, which is not the live page's own).
void request_recentre();

}  // namespace tavrix::platform
