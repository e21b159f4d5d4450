// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A pseudo-terminal whose slave side a host opens like a serial line: the
// emulated unit's wire on POSIX. Windows has no such device (its programs
// meet an emulated unit over TCP instead): open() says so there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrix::platform {

// False on a system without pseudo-terminals.
bool have_pseudo_terminals();

class pseudo_terminal {
public:
    pseudo_terminal() = default;
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;
    ~pseudo_terminal();

    // A new pseudo-terminal in raw mode; false with `error` saying why.
    bool open(std::string& error);
    // The slave's path, for the host's --device.
    const std::string& name() const { return name_; }
    // Whether a host has the slave open now.
    bool reader_present() const;
    // Bytes written that the host has not read yet; -1 when that cannot be
    // known (the host holds the line exclusively and we are not allowed in).
    long unread() const;
    // Writes every byte; false when the host went away.
    bool write_all(const std::uint8_t* data, std::size_t size);

private:
    int master_ = -1;
    std::string name_;
};

}  // namespace tavrix::platform
