// SIGINT and SIGTERM turned into a readable file descriptor, so a poll loop
// wakes at once, finishes its files and exits normally.
#pragma once

namespace tavrix::tool {

// Installs the handlers (once); returns the descriptor that becomes readable
// when a stop was asked for.
int install_stop_signals();
bool stop_requested();

}  // namespace tavrix::tool
