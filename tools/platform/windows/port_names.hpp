// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The names Device Manager shows for the COM ports' devices.
#pragma once

#include <map>
#include <string>

namespace tavrix::platform::detail {

// "COM3" -> "USB Serial Port (COM3)", for each present port whose driver
// gives a friendly name; ports without one are left out.
std::map<std::string, std::string> port_device_names();

}  // namespace tavrix::platform::detail
