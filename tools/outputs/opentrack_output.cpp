#include "outputs/opentrack_output.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <bit>
#include <cstring>

#include "common/net_address.hpp"

namespace tavrix::tool {

bool parse_inversions(const std::string& text, opentrack_signs& signs) {
    std::size_t start = 0;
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

std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES> opentrack_datagram(const pose_degrees& pose,
                                                                      const opentrack_signs& signs) {
    const double values[6] = {
        0.0,
        0.0,
        0.0,
        signs.yaw ? -pose.azimuth : pose.azimuth,
        signs.pitch ? -pose.elevation : pose.elevation,
        signs.roll ? -pose.roll : pose.roll,
    };
    std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES> out{};
    for (int i = 0; i < 6; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) {
            out[std::size_t(i * 8 + b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return out;
}

opentrack_output::~opentrack_output() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool opentrack_output::open(const std::string& where, const opentrack_signs& signs, std::string& error) {
    std::string host;
    int port = 0;
    if (!split_host_port(where, OPENTRACK_DEFAULT_PORT, false, host, port)) {
        error = "--opentrack takes HOST[:PORT], not '" + where + "'";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        error = "cannot resolve the opentrack host '" + host + "': " + gai_strerror(lookup);
        return false;
    }
    fd_ = socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || found->ai_addrlen > address_.size()) {
        error = "cannot create a UDP socket: " + std::string(std::strerror(errno));
        freeaddrinfo(found);
        return false;
    }
    std::memcpy(address_.data(), found->ai_addr, found->ai_addrlen);
    address_size_ = found->ai_addrlen;
    freeaddrinfo(found);
    signs_ = signs;
    return true;
}

void opentrack_output::send(const pose_degrees& pose) {
    const auto datagram = opentrack_datagram(pose, signs_);
    const ssize_t n = sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(address_.data()), address_size_);
    if (n == ssize_t(datagram.size())) {
        ++sent_;
    } else {
        ++failed_;
    }
}

}  // namespace tavrix::tool
