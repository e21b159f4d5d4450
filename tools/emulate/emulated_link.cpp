// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "emulate/emulated_link.hpp"

#include <chrono>

#include "input/stop_signals.hpp"

namespace tavrix::tool {

namespace {

constexpr auto READER_CHECK = std::chrono::milliseconds(20);
constexpr int UNSEEN_QUEUE_GRACE_MS = 1000;
constexpr int QUEUE_SETTLED_MS = 1000;

bool pause_unless_stopped() { return sleep_unless_stopped(std::chrono::steady_clock::now() + READER_CHECK); }

}  // namespace

emulated_link::~emulated_link() {
    platform::close_socket(client_);
    platform::close_socket(listener_);
}

bool emulated_link::open_pty(std::string& error) {
    terminal_ = std::make_unique<platform::pseudo_terminal>();
    if (!terminal_->open(error)) {
        return false;
    }
    name_ = terminal_->name();
    return true;
}

bool emulated_link::listen_tcp(int port, std::string& error) {
    listener_ = platform::listen_tcp("127.0.0.1", port, error);
    if (listener_ == platform::no_socket) {
        return false;
    }
    name_ = "127.0.0.1:" + std::to_string(platform::local_port(listener_));
    return true;
}

bool emulated_link::wait_for_reader() {
    for (;;) {
        if (terminal_ ? terminal_->reader_present() : client_ != platform::no_socket) {
            return true;
        }
        if (terminal_) {
            if (!pause_unless_stopped()) {
                return false;
            }
            continue;
        }
        if (stop_requested()) {
            return false;
        }
        client_ = platform::accept_within(listener_, int(READER_CHECK.count()));
        if (client_ != platform::no_socket) {
            platform::set_no_delay(client_);
        }
    }
}

bool emulated_link::send(const std::uint8_t* data, std::size_t size) {
    if (terminal_) {
        return terminal_->write_all(data, size);
    }
    if (!platform::send_all(client_, data, size)) {
        platform::close_socket(client_);
        client_ = platform::no_socket;
        return false;
    }
    return true;
}

void emulated_link::finish(int grace_ms) {
    if (terminal_) {
        // Closing the master drops what the slave has not read yet: wait while
        // the host is there and still has bytes to take. The kernel hands
        // written bytes to the slave's queue a moment later, and a loaded
        // host (a program under wine, say) takes its time: the queue must stay
        // empty for a second before it counts as read. A busy host may need
        // long; one that stopped reading holds the end
        // back `grace_ms` at most. Where the queue cannot be seen, a second is
        // what is given.
        int empty_for_ms = 0;
        for (int waited = 0; waited < grace_ms; waited += int(READER_CHECK.count())) {
            if (!terminal_->reader_present()) {
                break;
            }
            const long unread = terminal_->unread();
            empty_for_ms = unread == 0 ? empty_for_ms + int(READER_CHECK.count()) : 0;
            if (empty_for_ms > QUEUE_SETTLED_MS || (unread < 0 && waited >= UNSEEN_QUEUE_GRACE_MS) ||
                !pause_unless_stopped()) {
                break;
            }
        }
    } else if (client_ != platform::no_socket) {
        platform::shutdown_sending(client_);
    }
}

}  // namespace tavrix::tool
