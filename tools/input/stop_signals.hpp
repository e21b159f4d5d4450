// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// SIGINT, SIGTERM and SIGHUP turned into a readable file descriptor, so a poll
// loop wakes at once, finishes its files and exits normally; SIGUSR1 asks for
// "zero here" from outside the page (`kill -USR1 PID`, e.g. from a key binding).
#pragma once

namespace tavrix::tool {

// Installs the handlers (once); returns the descriptor that becomes readable
// when a stop was asked for.
int install_stop_signals();
bool stop_requested();
// True once after SIGUSR1 arrived.
bool take_recentre_request();

}  // namespace tavrix::tool
