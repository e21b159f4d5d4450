// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A serial line whose far end sends back every byte it gets. On POSIX the
// test makes it itself from a pseudo-terminal; under wine the stage links a
// pseudo-terminal into the prefix as a COM port, runs the echo on the host
// and names the port in TAVRIX_TEST_SERIAL_PORT.
#pragma once

#include <memory>
#include <string>

namespace tavrix::test {

class loopback_line {
public:
    virtual ~loopback_line() = default;
    // The --device name of this end.
    virtual std::string device() const = 0;
};

// Nothing when this system cannot make one (the test is then skipped, with `why`).
std::unique_ptr<loopback_line> open_loopback_line(std::string& why);

}  // namespace tavrix::test
