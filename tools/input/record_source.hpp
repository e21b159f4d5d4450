// Where a unit's bytes come from: a serial line (termios raw 8N1, no flow
// control), a TCP stream, or a file, FIFO or standard input read as it grows.
#pragma once

#include <string>

namespace tavrix::tool {

enum class source_kind { device, tcp, input };

struct source_address {
    source_kind kind = source_kind::device;
    std::string where;  // device path, HOST:PORT, file path or "-"
    int unit = -1;      // library unit index; -1 until assigned
};

// "device /dev/ttyUSB0", "tcp 127.0.0.1:5000", "input -".
std::string describe(const source_address& source);

enum class open_outcome { opened, retry, fatal };

struct open_result {
    open_outcome outcome = open_outcome::fatal;
    int fd = -1;
    bool regular_file = false;  // a file followed as it grows: no end, poll by timer
    std::string message;        // why it could not be opened
};

// Opens the source without blocking for long (a TCP connection waits at most
// a second). A missing device or a refused connection answers retry; no
// permission, or a path that is not what the option says, answers fatal.
open_result open_source(const source_address& source, int baud);

// The termios speed constant of a baud rate; 0 when there is none.
unsigned baud_constant(long baud);

}  // namespace tavrix::tool
