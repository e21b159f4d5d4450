// Network addresses as the options give them: HOST:PORT for a TCP source or
// the opentrack output, [ADDR:]PORT for the page.
#pragma once

#include <string>

namespace tavrix::tool {

// Splits "HOST:PORT" or "[V6ADDR]:PORT"; without ":PORT", `default_port`
// (or false when it is 0). False on a port outside 1..65535 (0 allowed when
// `allow_zero`).
bool split_host_port(const std::string& text, int default_port, bool allow_zero, std::string& host, int& port);

}  // namespace tavrix::tool
