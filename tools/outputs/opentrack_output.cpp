// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/opentrack_output.hpp"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/net_address.hpp"

namespace tavrix::tool {

// Splits on commas and needs each piece to be exactly yaw, pitch or roll, setting that flag in
// `signs` and leaving the others as they were. Repeats are accepted. An empty piece fails, so "",
// "yaw,,roll" and "yaw," all return false. On failure, flags set by earlier pieces stay set.
bool parse_inversions(const std::string& text, opentrack_signs& signs) {
    std::size_t start = 0;
    // The `<=` lets a piece that starts at the very end, after a trailing comma, be read as an
    // empty name and refused.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name == "yaw") {
            signs.yaw = true;
        } else if (name == "pitch") {
            signs.pitch = true;
        } else if (name == "roll") {
            signs.roll = true;
        } else {
            return false;
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

// An axis not flipped goes out negated, and a flipped one passes through. For example, azimuth 30
// gives yaw -30 unless yaw is flipped.
opentrack_angles opentrack_angles_of(const pose_degrees& pose, const opentrack_signs& signs) {
    return {
        signs.yaw ? pose.azimuth : -pose.azimuth,
        signs.pitch ? pose.elevation : -pose.elevation,
        signs.roll ? pose.roll : -pose.roll,
    };
}

std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES> opentrack_datagram(const pose_degrees& pose,
                                                                      const opentrack_signs& signs) {
    const opentrack_angles angles = opentrack_angles_of(pose, signs);
    // Only the angles are known, so x, y and z go out as zero.
    const double values[6] = {0.0, 0.0, 0.0, angles.yaw, angles.pitch, angles.roll};
    std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES> out{};
    for (int i = 0; i < 6; ++i) {
        // Each double's bits are written least significant byte first, so the datagram is
        // little-endian whatever the host's order. Value i fills bytes i*8 to i*8+7; yaw, for
        // example, fills 24 to 31.
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) {
            out[std::size_t(i * 8 + b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return out;
}

bool opentrack_output::open(const std::string& where, const opentrack_signs& signs, std::string& error) {
    std::string host;
    int port = 0;
    if (!split_host_port(where, OPENTRACK_DEFAULT_PORT, false, host, port)) {
        error = "--opentrack takes HOST[:PORT], not '" + where + "'";
        return false;
    }
    std::string why;
    if (!sender_.open(host, port, why)) {
        // "cannot resolve" is 14 characters: the sender's message keeps what follows that prefix
        // and names the opentrack host instead.
        error = why.rfind("cannot resolve", 0) == 0 ? "cannot resolve the opentrack host" + why.substr(14) : why;
        return false;
    }
    signs_ = signs;
    // A host with a colon is an IPv6 literal and is bracketed, so "::1" on 4242 shows as
    // "[::1]:4242".
    where_ = host.find(':') == std::string::npos ? host + ":" + std::to_string(port)
                                                 : "[" + host + "]:" + std::to_string(port);
    return true;
}

void opentrack_output::send(const pose_degrees& pose) {
    if (!std::isfinite(pose.azimuth) || !std::isfinite(pose.elevation) || !std::isfinite(pose.roll)) {
        ++not_finite_;
        return;
    }
    const auto datagram = opentrack_datagram(pose, signs_);
    const auto now = std::chrono::steady_clock::now();
    if (sender_.send(datagram.data(), datagram.size())) {
        ++sent_;
        // The message is cleared only by a success more than a second after the last failure, so
        // sends that fail and succeed in turn keep it shown.
        if (now - failed_at_ > std::chrono::seconds(1)) {
            last_error_.clear();
        }
    } else {
        ++failed_;
        failed_at_ = now;
        // The error code is read right after the failed send, before anything else can change it.
        const int code = platform::last_socket_error();
        last_error_ = platform::is_refused(code) ? "nothing listens on " + where_ : platform::socket_error_text(code);
    }
}

}  // namespace tavrix::tool
