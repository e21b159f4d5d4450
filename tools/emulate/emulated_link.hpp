// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The emulated unit's end of the wire: a pseudo-terminal whose slave side a
// host opens like a serial line (POSIX only), or a TCP server on loopback.
// Records are written only while a reader is there; without one the stream
// waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pseudo_terminal.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

class emulated_link {
public:
    emulated_link() = default;
    emulated_link(const emulated_link&) = delete;
    emulated_link& operator=(const emulated_link&) = delete;
    ~emulated_link();

    // A pseudo-terminal in raw mode; `name()` is its slave's path. On Windows
    // false, with what to use instead.
    bool open_pty(std::string& error);
    // A TCP server on 127.0.0.1 (port 0 picks one); `name()` is ADDR:PORT.
    bool listen_tcp(int port, std::string& error);
    const std::string& name() const { return name_; }
    // Waits until a reader is there; false when a stop was asked for.
    bool wait_for_reader();
    // Writes all bytes; false when the reader went away (wait for the next).
    bool send(const std::uint8_t* data, std::size_t size);
    // After the last record: lets the reader take what is still queued (at
    // most `grace_ms`), then closes.
    void finish(int grace_ms);

private:
    std::unique_ptr<platform::pseudo_terminal> terminal_;
    platform::socket_handle listener_ = platform::no_socket;
    platform::socket_handle client_ = platform::no_socket;
    std::string name_;
};

}  // namespace tavrix::tool
