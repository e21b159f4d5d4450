// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/pseudo_terminal.hpp"

namespace tavrix::platform {

// Reports false so callers can choose another path before calling open().
bool have_pseudo_terminals() { return false; }

pseudo_terminal::~pseudo_terminal() = default;

// open() always fails with advice to use TCP instead. The other members report no reader, -1
// unread and failed writes.
bool pseudo_terminal::open(std::string& error) {
    error =
        "Windows has no pseudo-terminals for a program to open as a serial line; "
        "serve the emulated unit over TCP with --tcp-listen PORT and read it with live --tcp";
    return false;
}

bool pseudo_terminal::reader_present() const { return false; }

long pseudo_terminal::unread() const { return -1; }

bool pseudo_terminal::write_all(const std::uint8_t*, std::size_t) { return false; }

}  // namespace tavrix::platform
