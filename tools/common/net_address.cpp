/*
 * Splits an address option into host and port. A leading '[' marks a bracketed IPv6 address whose
 * port may follow "]:"; otherwise the last colon splits host from port. A missing port falls back
 * to the default.
 */
#include "common/net_address.hpp"

#include "common/cli_args.hpp"

namespace tavrix::tool {

bool split_host_port(const std::string& text, int default_port, bool allow_zero, std::string& host, int& port) {
    std::string port_text;
    // "[::1]:8080" gives host "::1" and port text "8080"; "[::1]" alone leaves the port text
    // empty.
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            // Anything but ':' right after ']' is refused, as in "[::1]x".
            if (text[close + 1] != ':') {
                return false;
            }
            port_text = text.substr(close + 2);
        }
    } else {
        // The last colon is the one used, so "a:b:9" gives host "a:b" and port 9.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            host = text;
        } else {
            host = text.substr(0, colon);
            port_text = text.substr(colon + 1);
        }
    }
    // "host:" also leaves the port text empty, so it gets the default port too.
    if (port_text.empty()) {
        port = default_port;
        return !host.empty() && default_port > 0;
    }
    const auto number = parse_integer(port_text);
    if (!number || *number < (allow_zero ? 0 : 1) || *number > 65535) {
        return false;
    }
    port = int(*number);
    return !host.empty();
}

}  // namespace tavrix::tool
