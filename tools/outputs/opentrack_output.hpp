// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// opentrack's "UDP over network" input: one datagram per result, six doubles
// x, y, z (cm), yaw, pitch, roll (degrees) in the host's byte order, which is
// little-endian wherever opentrack runs (48 bytes). opentrack drops a whole
// pose with a non-finite value, so none is ever sent.
//
// opentrack's own trackers turn +yaw to the right, +pitch up and +roll left
// ear down. This library's +azimuth turns the sensor x axis from north toward
// west (left, seen from above), +elevation takes x below the horizon and +roll
// lifts the y axis; so for a unit worn x forward, y left, z up the three
// angles go out negated, and `--invert` flips them back for other mounts.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "outputs/result_pose.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

constexpr int OPENTRACK_DEFAULT_PORT = 4242;
constexpr std::size_t OPENTRACK_DATAGRAM_BYTES = 48;

// Axes flipped from the default (the unit worn x forward, z up).
struct opentrack_signs {
    bool yaw = false;
    bool pitch = false;
    bool roll = false;
};

// "yaw,pitch,roll" or any of them; false on another name.
bool parse_inversions(const std::string& text, opentrack_signs& signs);

// Yaw, pitch and roll as opentrack takes them, in degrees.
struct opentrack_angles {
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
};
opentrack_angles opentrack_angles_of(const pose_degrees& pose, const opentrack_signs& signs);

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
    // Never blocks: a datagram the network cannot take now is counted and
    // lost, and a pose with a non-finite angle is counted and not sent.
    void send(const pose_degrees& pose);
    bool is_open() const { return sender_.is_open(); }
    std::uint64_t sent() const { return sent_; }
    std::uint64_t failed() const { return failed_; }
    std::uint64_t not_finite() const { return not_finite_; }
    // Why sending fails ("nothing listens on HOST:PORT" when the system
    // says so); empty once datagrams have gone out for a second without a
    // failure, since a refusal shows on every other send only.
    const std::string& last_error() const { return last_error_; }
    // HOST:PORT, as the messages name it.
    const std::string& where() const { return where_; }
    const opentrack_signs& signs() const { return signs_; }

private:
    platform::udp_sender sender_;
    opentrack_signs signs_;
    std::string where_;  // HOST:PORT, for the messages
    std::chrono::steady_clock::time_point failed_at_{};
    std::uint64_t sent_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t not_finite_ = 0;
    std::string last_error_;
};

}  // namespace tavrix::tool
