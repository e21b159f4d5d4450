// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/serial_port.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "loopback_line.hpp"
#include "platform/files.hpp"

#ifdef _WIN32
#  include <windows.h>
#endif

namespace tavrix::platform {
namespace {

#ifdef _WIN32
// Wine's ntdll exports wine_get_version and Windows' does not, so finding it tells the two apart.
bool running_under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
#endif

// On Windows, COMn with n from 1 up, in either case, becomes \\.\COMn in upper case, and a name
// already in that form is kept; COM0, COMX, a trailing colon, device paths and the empty name pass
// unchanged. Elsewhere every name passes unchanged.
TEST(SerialPort, DeviceNamesReachEveryComPort) {
    struct row {
        const char* given;
        const char* windows;
    };
    const row rows[] = {
        {"COM3", "\\\\.\\COM3"},
        {"com12", "\\\\.\\COM12"},
        {"COM256", "\\\\.\\COM256"},
        {"\\\\.\\COM10", "\\\\.\\COM10"},
        {"COM0", "COM0"},
        {"COMX", "COMX"},
        {"COM3:", "COM3:"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const row& r : rows) {
#ifdef _WIN32
        EXPECT_EQ(serial_device_path(r.given), r.windows) << r.given;
#else
        EXPECT_EQ(serial_device_path(r.given), r.given) << r.given;
#endif
    }
}

// One plain file gives two failures: not_serial at a valid rate and bad_setting at 12345, so an
// unsupported rate is reported rather than the file's kind. A missing path is absent.
TEST(SerialPort, RefusesWhatIsNotAnOpenableSerialLine) {
    std::string folder, error;
    ASSERT_TRUE(create_temporary_folder("tavrix-serial-", folder, error)) << error;
    const std::string plain = join_path(folder, "plain-file");
    std::FILE* f = open_file(plain, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct row {
        std::string device;
        long baud;
        serial_open_status expected;
    };
    const row rows[] = {
        {join_path(folder, "no-such-port"), 115200, serial_open_status::absent},
        {plain, 115200, serial_open_status::not_serial},
        {plain, 12345, serial_open_status::bad_setting},
    };
    // Each failure leaves the port closed and names the device in the error.
    for (const row& r : rows) {
        serial_port port;
        error.clear();
        EXPECT_EQ(port.open(r.device, {r.baud, 50}, error), r.expected) << r.device;
        EXPECT_FALSE(port.is_open());
        EXPECT_NE(error.find(r.device), std::string::npos) << error;
    }
    // may_come_back is true for absent and false for not_serial, and below for busy.
    EXPECT_TRUE(may_come_back(serial_open_status::absent));
    EXPECT_FALSE(may_come_back(serial_open_status::not_serial));
    remove_folder_tree(folder);
}

// Gives each SerialLine test a loopback line; where none can be made, GTEST_SKIP in SetUp skips
// the test with the reason open_loopback_line gave.
class SerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        line_ = test::open_loopback_line(why);
        if (!line_) {
            GTEST_SKIP() << why;
        }
    }
    std::unique_ptr<test::loopback_line> line_;
};

// Every byte value crosses the line unchanged: no newline translation, no
// XON/XOFF, no end-of-file character, no parity marking.
TEST_F(SerialLine, CarriesEveryByteUnchanged) {
    serial_port port;
    std::string error;
    ASSERT_EQ(port.open(line_->device(), {115200, 100}, error), serial_open_status::opened) << error;
    // The opening bytes are characters a line could translate or act on (newline, carriage return,
    // XON, XOFF, Ctrl-Z, 0xFF, NUL, Ctrl-C, Ctrl-D, DEL); then every value 0..255 four times, 12 +
    // 1024 = 1036 bytes.
    std::vector<std::uint8_t> sent = {0x0A, 0x0D, 0x11, 0x13, 0x1A, 0xFF, 0x00, 0x03, 0x04, 0x7F, 0x0D, 0x0A};
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) {
            sent.push_back(std::uint8_t(b));
        }
    }
    ASSERT_TRUE(port.write_all(sent.data(), sent.size(), error)) << error;
    std::vector<std::uint8_t> got;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads until every byte is back or ten seconds pass; a read of 0 only means nothing arrived
    // yet, and a negative read fails the test.
    while (got.size() < sent.size() && std::chrono::steady_clock::now() < give_up) {
        std::uint8_t buffer[512];
        const long n = port.read(buffer, sizeof buffer, error);
        ASSERT_GE(n, 0) << error;
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, sent);
}

TEST_F(SerialLine, IsListedWhereItCanBeFound) {
    std::vector<std::string> ports;
    for (const listed_port& port : list_serial_ports()) {
        ports.push_back(port.path);
    }
#ifdef _WIN32
    std::string listed;
    for (const std::string& port : ports) {
        listed += " " + port;
        // rfind at position 0 checks only for a "COM" prefix.
        EXPECT_EQ(port.rfind("COM", 0), 0u) << port;
    }
    // Wine lists the ports its mount manager found on the host (COM1 for
    // /dev/ttyS0), not a dosdevices link made by hand.
    if (!running_under_wine()) {
        EXPECT_NE(std::find(ports.begin(), ports.end(), line_->device()), ports.end())
            << line_->device() << " not in" << listed;
    }
    // COM2 before COM10.
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        // Orders by length first, so COM2 comes before COM10, where plain string order would put
        // COM10 first.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }));
#else
    // A pseudo-terminal is no adapter: it is not offered.
    EXPECT_EQ(std::find(ports.begin(), ports.end(), line_->device()), ports.end()) << line_->device();
    // On POSIX the listed paths are in plain string order.
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
#endif
}

// Nothing is sent, so nothing echoes back; read must then return 0 once its wait runs out instead
// of blocking.
TEST_F(SerialLine, ReadWaitsNoLongerThanItsTimeout) {
    serial_port port;
    std::string error;
    ASSERT_EQ(port.open(line_->device(), {115200, 100}, error), serial_open_status::opened) << error;
    std::uint8_t buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, sizeof buffer, error), 0) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SerialLine, BelongsToOneProgramAtATime) {
#ifdef _WIN32
    // Windows' serial driver admits one handle per port; wine's emulation of
    // a COM port on a host device admits any number.
    if (running_under_wine()) {
        GTEST_SKIP() << "wine does not keep a COM port to one handle";
    }
#endif
    serial_port first, second;
    std::string error;
    ASSERT_EQ(first.open(line_->device(), {115200, 50}, error), serial_open_status::opened) << error;
    // While the first object holds the port, the second open reports busy; after first.close() the
    // same second object opens it.
    EXPECT_EQ(second.open(line_->device(), {115200, 50}, error), serial_open_status::busy);
    EXPECT_FALSE(may_come_back(serial_open_status::busy));
    first.close();
    EXPECT_EQ(second.open(line_->device(), {115200, 50}, error), serial_open_status::opened) << error;
}

// A pseudo-terminal's number goes to the next terminal opened once its
// program closes it, so that name is not opened again; a link to it is
// the link owner's to point elsewhere, and a COM port is the port.
TEST_F(SerialLine, IsOpenedAgainOnlyUnderANameThatStaysItsOwn) {
    serial_port port;
    std::string error;
    ASSERT_EQ(port.open(line_->device(), {115200, 50}, error), serial_open_status::opened) << error;
#ifdef _WIN32
    EXPECT_TRUE(port.reopenable());
#else
    // The pseudo-terminal's own name is not reopenable; a symbolic link to it, made in a folder of
    // the test's own, is.
    EXPECT_FALSE(port.reopenable()) << line_->device();
    port.close();
    std::string folder;
    ASSERT_TRUE(create_temporary_folder("tavrix-serial-", folder, error)) << error;
    const std::string link = join_path(folder, "ttyUnit");
    // create_symlink throws on failure, which ends the test.
    std::filesystem::create_symlink(line_->device(), link);
    ASSERT_EQ(port.open(link, {115200, 50}, error), serial_open_status::opened) << error;
    EXPECT_TRUE(port.reopenable());
    port.close();
    remove_folder_tree(folder);
#endif
}

}  // namespace
}  // namespace tavrix::platform
