// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A serial line as the unit's USB adapter presents it: raw bytes, 8 data bits,
// no parity, one stop bit, no flow control, one program at a time. Reads wait
// at most a set time, so a reader thread can notice a stop request; a COM
// handle cannot be waited on together with sockets, so every source is read
// on its own thread on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix::platform {

struct serial_settings {
    long baud = 115200;
    // The longest a read waits for its first byte.
    int read_timeout_ms = 100;
};

enum class serial_open_status {
    opened,
    absent,         // no such port (yet): an adapter may be plugged in later
    busy,           // another program holds it
    no_permission,  // the user may not open it
    not_serial,     // it exists but is not a serial line
    bad_setting,    // the line refused the speed or the framing
    failed,
};

// Whether the failure may go away by itself (the adapter comes back); a line
// held by another program is not waited for.
bool may_come_back(serial_open_status status);

// The name a --device value is opened under: on Windows "COM3" and "com12"
// become "\\.\COM3" and "\\.\COM12" (the only form that reaches COM10 and
// above); everything else is used as given.
std::string serial_device_path(const std::string& name);

// On Windows the port a name reaches, as "COM3", for "COM3", "com3", "COM3:"
// and "\\.\COM3" alike (a COM port has no file identity to compare);
// empty for any other name, and on POSIX systems, where device numbers tell.
std::string serial_port_named(const std::string& name);

// Whether the system can set this speed.
bool serial_baud_supported(long baud);

// A serial line this system knows now, for `tavrix live --list-ports`.
struct listed_port {
    std::string path;    // what to give --device: the stable name where there is one
    std::string device;  // the node or port it names, e.g. /dev/ttyUSB0 (COM3 on Windows)
    // What the device is, where the system knows (Windows: Device Manager's
    // "USB Serial Port (COM3)"); empty elsewhere, where `path` says it.
    std::string name;
};

// The serial lines present now: on Windows the COM ports ("COM3"), sorted
// as numbers; on POSIX systems the stable names of /dev/serial/by-id first
// (they survive replugging and reboots), then the USB and other serial nodes
// no stable name leads to, each group sorted.
std::vector<listed_port> list_serial_ports();

class serial_port {
public:
    serial_port() = default;
    serial_port(const serial_port&) = delete;
    serial_port& operator=(const serial_port&) = delete;
    serial_port(serial_port&& other) noexcept;
    serial_port& operator=(serial_port&& other) noexcept;
    ~serial_port();

    // Opens the line for this program alone and sets it up; on failure
    // `error` says why in words that name the port.
    serial_open_status open(const std::string& name, const serial_settings& settings, std::string& error);
    bool is_open() const;
    // Waits up to the read timeout for bytes and returns how many it read: 0
    // when none came, -1 when the line failed or went away (`error` says how).
    long read(std::uint8_t* buffer, std::size_t size, std::string& error);
    // Writes every byte; false with `error` when the line failed.
    bool write_all(const std::uint8_t* data, std::size_t size, std::string& error);
    void close();
    // Whether the name may be opened again after the line went away. Not so
    // for a pseudo-terminal named by its number (/dev/pts/5): when the program
    // at its other end closes it, the number goes to the next terminal opened
    // on this machine, a shell's window or a login, which must never be taken
    // for the unit. Through a link, the link's owner says which one it names.
    bool reopenable() const;

private:
    std::intptr_t handle_ = -1;
    int read_timeout_ms_ = 100;
    std::string name_;
    bool reopenable_ = true;
};

}  // namespace tavrix::platform
