// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/serial_port.hpp"

namespace tavrix::platform {

// A line another program holds is refused at once rather than waited for: two
// readers would each get half of the records, and the user must choose.
bool may_come_back(serial_open_status status) { return status == serial_open_status::absent; }

}  // namespace tavrix::platform
