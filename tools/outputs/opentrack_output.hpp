// opentrack's "UDP over network" input: one datagram per result, six
// little-endian doubles x, y, z, yaw, pitch, roll (48 bytes). The position is
// 0; yaw, pitch and roll are the azimuth, elevation and roll in degrees.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "outputs/result_pose.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

constexpr int OPENTRACK_DEFAULT_PORT = 4242;
constexpr std::size_t OPENTRACK_DATAGRAM_BYTES = 48;

struct opentrack_signs {
    bool yaw = false;
    bool pitch = false;
    bool roll = false;
};

// "yaw,pitch,roll" or any of them; false on another name.
bool parse_inversions(const std::string& text, opentrack_signs& signs);

std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES> opentrack_datagram(const pose_degrees& pose,
                                                                      const opentrack_signs& signs);

class opentrack_output {
public:
    opentrack_output() = default;
    opentrack_output(const opentrack_output&) = delete;
    opentrack_output& operator=(const opentrack_output&) = delete;
    ~opentrack_output() = default;

    // HOST[:PORT]; false with `error` when it cannot be resolved.
    bool open(const std::string& where, const opentrack_signs& signs, std::string& error);
    // Never blocks: a datagram the network cannot take now is counted and lost.
    void send(const pose_degrees& pose);
    bool is_open() const { return sender_.is_open(); }
    std::uint64_t sent() const { return sent_; }
    std::uint64_t failed() const { return failed_; }

private:
    platform::udp_sender sender_;
    opentrack_signs signs_;
    std::uint64_t sent_ = 0;
    std::uint64_t failed_ = 0;
};

}  // namespace tavrix::tool
