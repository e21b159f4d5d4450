// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/pseudo_terminal.hpp"

#include <gtest/gtest.h>
#include <chrono>
#include <vector>

#include "platform/serial_port.hpp"

namespace tavrix::platform {
namespace {

// The emulated unit's wire as a host meets it: a serial line that carries
// every byte, and a writer that notices when the host is not there.
TEST(PseudoTerminal, IsASerialLineForTheHostWhileItIsOpen) {
    pseudo_terminal terminal;
    std::string error;
    if (!have_pseudo_terminals()) {
        EXPECT_FALSE(terminal.open(error));
        EXPECT_NE(error.find("--tcp-listen"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(terminal.open(error)) << error;
    const std::uint8_t record[] = {0x0A, 0x0D, 0x11, 0x13, 0x1A, 0xFF, 0x00};
    EXPECT_FALSE(terminal.reader_present());
    EXPECT_FALSE(terminal.write_all(record, sizeof record));
    {
        serial_port host;
        ASSERT_EQ(host.open(terminal.name(), {115200, 100}, error), serial_open_status::opened) << error;
        EXPECT_TRUE(terminal.reader_present());
        ASSERT_TRUE(terminal.write_all(record, sizeof record));
        std::vector<std::uint8_t> got;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < sizeof record && std::chrono::steady_clock::now() < give_up) {
            std::uint8_t buffer[64];
            const long n = host.read(buffer, sizeof buffer, error);
            ASSERT_GE(n, 0) << error;
            got.insert(got.end(), buffer, buffer + n);
        }
        EXPECT_EQ(got, std::vector<std::uint8_t>(record, record + sizeof record));
    }
    EXPECT_FALSE(terminal.reader_present());
}

}  // namespace
}  // namespace tavrix::platform
