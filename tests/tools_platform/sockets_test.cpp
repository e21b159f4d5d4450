// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/sockets.hpp"

#include <gtest/gtest.h>
#include <array>
#include <cstdint>

namespace tavrix::platform {
namespace {

// Closes its socket when it leaves scope, so a failing ASSERT that returns early still releases
// it.
struct owned_socket {
    socket_handle s = no_socket;
    ~owned_socket() { close_socket(s); }
};

TEST(Sockets, UdpDatagramsArriveWholeOnLoopback) {
    std::string error;
    // Port 0 lets the system choose a free port; local_port reads back which one it chose.
    owned_socket receiver{bind_udp("127.0.0.1", 0, error)};
    ASSERT_NE(receiver.s, no_socket) << error;
    const int port = local_port(receiver.s);
    ASSERT_GT(port, 0);
    owned_socket sender{connect_udp("127.0.0.1", port, error)};
    ASSERT_NE(sender.s, no_socket) << error;
    std::array<std::uint8_t, 48> datagram{};
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        // 37 is odd, so i*37+1 modulo 256 differs for every i below 256 and a shifted or reordered
        // byte shows: byte 7 is 260 % 256 = 4.
        datagram[i] = std::uint8_t(i * 37 + 1);
    }
    ASSERT_EQ(send_bytes(sender.s, datagram.data(), datagram.size()), long(datagram.size()));
    ASSERT_EQ(wait_socket(receiver.s, false, 2000), 1);
    // The buffer is larger than the datagram, so a receive of exactly 48 shows it arrived whole,
    // not cut or merged with another.
    std::array<std::uint8_t, 64> got{};
    ASSERT_EQ(receive_bytes(receiver.s, got.data(), got.size()), long(datagram.size()));
    EXPECT_TRUE(std::equal(datagram.begin(), datagram.end(), got.begin()));
    // 0 from wait_socket means the 20 ms passed with nothing more to read.
    EXPECT_EQ(wait_socket(receiver.s, false, 20), 0) << "nothing more was sent";
}

// opentrack may start after the tracker: sending to nobody fails only with
// the word that nobody listens (on Linux, every other send), and the
// datagrams arrive once someone listens.
TEST(Sockets, UdpSenderSendsWhetherOrNotAnyoneListens) {
    std::string error;
    int port = 0;
    {
        // Binding a probe to port 0 and closing it leaves a loopback port that nothing is bound to
        // for the sends below.
        owned_socket probe{bind_udp("127.0.0.1", 0, error)};
        ASSERT_NE(probe.s, no_socket) << error;
        port = local_port(probe.s);
    }
    udp_sender sender;
    ASSERT_TRUE(sender.open("127.0.0.1", port, error)) << error;
    const char datagram[48] = {1, 2, 3};
    int refusals = 0;
    for (int i = 0; i < 4; ++i) {
        // A send to that port may fail, but only with a refusal; the other sends succeed.
        if (!sender.send(datagram, sizeof datagram)) {
            EXPECT_TRUE(is_refused(last_socket_error())) << socket_error_text(last_socket_error());
            ++refusals;
        }
    }
#ifdef __linux__
    // Only on Linux must at least one of the four sends see the refusal.
    EXPECT_GT(refusals, 0) << "the refusal never reached a send";
#endif
    owned_socket receiver{bind_udp("127.0.0.1", port, error)};
    ASSERT_NE(receiver.s, no_socket) << error;
    // A refusal still pending from before fails one send more.
    if (!sender.send(datagram, sizeof datagram)) {
        EXPECT_TRUE(sender.send(datagram, sizeof datagram));
    }
    ASSERT_EQ(wait_socket(receiver.s, false, 2000), 1);
    char got[64];
    EXPECT_EQ(receive_bytes(receiver.s, got, sizeof got), long(sizeof datagram));

    udp_sender unresolved;
    // A .invalid name never resolves, so open fails and the error names the host.
    EXPECT_FALSE(unresolved.open("no-such-host.invalid", 4242, error));
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

TEST(Sockets, TcpCarriesBytesBothWays) {
    std::string error;
    owned_socket listener{listen_tcp("127.0.0.1", 0, error)};
    ASSERT_NE(listener.s, no_socket) << error;
    const int port = local_port(listener.s);
    owned_socket client{connect_tcp("127.0.0.1", port, 2000, error)};
    ASSERT_NE(client.s, no_socket) << error;
    owned_socket server{accept_within(listener.s, 2000)};
    ASSERT_NE(server.s, no_socket);
    set_no_delay(client.s);
    // sizeof counts the closing NUL, so 12 bytes go out, among them bytes a text channel might
    // alter.
    const char hello[] = "\x0a\x0d\x1a\xff record";
    ASSERT_TRUE(send_all(client.s, hello, sizeof hello));
    char got[sizeof hello] = {};
    long total = 0;
    // TCP may split the bytes over several receives, so reading goes on until all 12 have come or
    // a 2 s wait ends with nothing.
    while (total < long(sizeof hello) && wait_socket(server.s, false, 2000) == 1) {
        const long n = receive_bytes(server.s, got + total, sizeof hello - std::size_t(total));
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(std::string(got, sizeof got), std::string(hello, sizeof hello));
    // Only the server's sending side ends, so the client sees an orderly end rather than an error.
    shutdown_sending(server.s);
    // The peer's orderly end reads as 0.
    ASSERT_EQ(wait_socket(client.s, false, 2000), 1);
    EXPECT_EQ(receive_bytes(client.s, got, sizeof got), 0);
}

TEST(Sockets, RefusedAndMissingPeersAreReportedByName) {
    std::string error;
    int port = 0;
    {
        owned_socket probe{listen_tcp("127.0.0.1", 0, error)};
        ASSERT_NE(probe.s, no_socket) << error;
        port = local_port(probe.s);
    }
    // The probe listener is closed, so a connection to its port is refused, and the error names
    // host and port.
    owned_socket refused{connect_tcp("127.0.0.1", port, 2000, error)};
    EXPECT_EQ(refused.s, no_socket);
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;

    // The 500 ms timeout bounds the attempt on a name that does not resolve.
    owned_socket unresolved{connect_tcp("no-such-host.invalid", 5000, 500, error)};
    EXPECT_EQ(unresolved.s, no_socket);
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

TEST(Sockets, AcceptGivesUpAfterItsTimeout) {
    std::string error;
    owned_socket listener{listen_tcp("127.0.0.1", 0, error)};
    ASSERT_NE(listener.s, no_socket) << error;
    // With no client connecting, accept_within gives up after 30 ms and returns no_socket.
    EXPECT_EQ(accept_within(listener.s, 30), no_socket);
}

}  // namespace
}  // namespace tavrix::platform
