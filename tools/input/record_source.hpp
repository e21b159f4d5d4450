// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Where a unit's bytes come from: a serial line (termios raw 8N1, no flow
// control), a TCP stream, or a file, FIFO or standard input read as it grows;
// on Windows COM3 or \\.\COM10 for a serial line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_args.hpp"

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

// An open source, read with a bounded wait on a reader thread of its own.
class byte_source {
public:
    virtual ~byte_source() = default;
    // Bytes read; 0 when none came within the wait; READ_RESTARTED when a
    // followed file was truncated; -1 when the source failed or ended
    // (`error` says how).
    virtual long read(std::uint8_t* buffer, std::size_t size, std::string& error) = 0;
    // Standard input that ended: the unit is finished, not lost.
    virtual bool ended() const { return false; }
    // Whether it may be opened again after it failed; a pseudo-terminal named
    // by its number is not (see platform::serial_port::reopenable).
    virtual bool reopenable() const { return true; }
};

// Why a source that is not reopenable is left closed, for its message.
constexpr const char* NOT_REOPENED = "a pseudo-terminal's number goes to the next terminal opened here";

struct open_result {
    open_outcome outcome = open_outcome::fatal;
    std::unique_ptr<byte_source> source;
    std::string message;  // why it could not be opened
};

// Opens the source without blocking for long (a TCP connection waits at most
// a second). A missing device or a refused connection answers retry; no
// permission, or a path that is not what the option says, answers fatal.
// An input file is followed as it grows unless FOLLOW_FILES is false (then
// it ends at its end, and a FIFO when its writers go).
open_result open_source(const source_address& source, int baud, bool follow_files = true);

// The one source among --device, --tcp and --input given to a command that
// reads a single unit (none given: `source` stays empty); false with `error`
// when several are given, saying "COMMAND one unit at a time", or when --tcp
// is not HOST:PORT.
bool single_source_from_args(const parsed_args& args, const char* command, std::optional<source_address>& source,
                             std::string& error);

// False with `error` for a --tcp source that is not HOST:PORT; true for any
// other source.
bool check_source_address(const source_address& source, std::string& error);

// A unit sends 160 records a second: a serial line or TCP peer silent this
// long has no unit talking on it (switched off, or another port). A file or
// a pipe may well pause, so it is never asked about.
constexpr double SILENCE_HINT_S = 5.0;
bool may_fall_silent(const source_address& source);
// "no bytes from SOURCE for N s: is the unit on, is this its port?"
std::string silence_hint(const source_address& source, double seconds);

// Whether a serial line can run at this speed.
bool baud_supported(long baud);
// Reads --baud into `baud` (left as it is when not given); false with
// `error` when it is not a rate a serial line runs at.
bool read_baud(const parsed_args& args, int& baud, std::string& error);

// The --device source that `out` (a path, a link to one, or "-" for standard
// output) is the very device of; nullptr when none.
const source_address* device_named_by(const std::string& out, const std::vector<source_address>& sources);

}  // namespace tavrix::tool
