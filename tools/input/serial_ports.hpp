// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The serial lines a unit may be on, for `tavrix live --list-ports`: by the
// stable names of /dev/serial/by-id where the system gives them (they survive
// replugging and reboots), else by the device node.
#pragma once

#include <string>
#include <vector>

namespace tavrix::tool {

struct serial_port {
    std::string path;    // what to give --device: the stable name where there is one
    std::string device;  // the node it names, e.g. /dev/ttyUSB0
};

// The ports present now, stable names first. On POSIX systems from
// /dev/serial/by-id and the USB serial nodes; a Windows side lists the COM
// ports through the same call.
std::vector<serial_port> list_serial_ports();

}  // namespace tavrix::tool
