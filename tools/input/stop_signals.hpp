// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Stop requests (Ctrl-C, SIGTERM, a closing console; see
// platform/stop_signals.hpp) for the commands that run until stopped: a
// command waits with these calls, wakes at once, finishes its files and
// exits normally. SIGUSR1 asks for "zero here" from outside the page.
#pragma once

#include <chrono>

namespace tavrix::tool {

class source_inbox;

// Installs the handlers (once). INBOX, when given, is woken by each request.
void install_stop_signals(source_inbox* inbox = nullptr);
// Before the inbox goes: a stop request that comes later wakes nothing.
void forget_stop_inbox();
bool stop_requested();
// Sleeps until DUE; false when a stop was asked for first.
bool sleep_unless_stopped(std::chrono::steady_clock::time_point due);
// True once after SIGUSR1 arrived.
bool take_recentre_request();

}  // namespace tavrix::tool
