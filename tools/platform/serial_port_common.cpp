// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/serial_port.hpp"

#include <utility>

namespace tavrix::platform {

// A line another program holds is refused at once rather than waited for: two
// readers would each get half of the records, and the user must choose.
bool may_come_back(serial_open_status status) { return status == serial_open_status::absent; }

// The handle is a descriptor or a HANDLE, -1 when closed on both systems.
serial_port::serial_port(serial_port&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      read_timeout_ms_(other.read_timeout_ms_),
      name_(std::move(other.name_)),
      reopenable_(other.reopenable_) {}

serial_port& serial_port::operator=(serial_port&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        read_timeout_ms_ = other.read_timeout_ms_;
        name_ = std::move(other.name_);
        reopenable_ = other.reopenable_;
    }
    return *this;
}

serial_port::~serial_port() { close(); }

bool serial_port::is_open() const { return handle_ != -1; }

bool serial_port::reopenable() const { return reopenable_; }

}  // namespace tavrix::platform
