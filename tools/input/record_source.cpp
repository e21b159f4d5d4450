// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/record_source.hpp"

#include <cstdio>

#include "common/net_address.hpp"
#include "input/reader_thread.hpp"
#include "platform/files.hpp"
#include "platform/input_stream.hpp"
#include "platform/serial_port.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

namespace {

// The longest open_tcp waits for a connection before it answers retry.
constexpr int CONNECT_TIMEOUT_MS = 1000;
// The longest one read waits: how soon a reader thread sees a stop.
constexpr int READ_WAIT_MS = 100;

// Builds a result with no source, for an open that did not succeed; the outcome tells the caller
// whether to try again.
open_result failed(open_outcome outcome, const std::string& message) {
    open_result result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

open_result opened(std::unique_ptr<byte_source> source) {
    open_result result;
    result.outcome = open_outcome::opened;
    result.source = std::move(source);
    return result;
}

// A serial line; the port itself bounds each read by READ_WAIT_MS, passed at open.
class serial_source : public byte_source {
public:
    long read(std::uint8_t* buffer, std::size_t size, std::string& error) override {
        return port.read(buffer, size, error);
    }
    bool reopenable() const override { return port.reopenable(); }
    platform::serial_port port;
};

class tcp_source : public byte_source {
public:
    tcp_source(platform::socket_handle socket, std::string where) : socket_(socket), where_(std::move(where)) {}
    ~tcp_source() override { platform::close_socket(socket_); }
    long read(std::uint8_t* buffer, std::size_t size, std::string& error) override {
        // Waiting first bounds the read: 0 from the wait means nothing came in READ_WAIT_MS, and
        // the reader thread gets its chance to see a stop.
        const int ready = platform::wait_socket(socket_, false, READ_WAIT_MS);
        if (ready == 0) {
            return 0;
        }
        // A failed wait is treated as a failed receive, so both reach the error handling below.
        const long n = ready < 0 ? -1 : platform::receive_bytes(socket_, buffer, size);
        if (n > 0) {
            return n;
        }
        // A receive that would block after the socket looked ready counts as nothing read, not as
        // a failure.
        if (n < 0 && platform::is_would_block(platform::last_socket_error())) {
            return 0;
        }
        // A receive of 0 bytes after readiness means the peer closed the connection; otherwise the
        // socket's own error text is reported.
        error = n == 0 ? "the other end closed"
                       : "cannot read " + where_ + ": " + platform::socket_error_text(platform::last_socket_error());
        return -1;
    }

private:
    platform::socket_handle socket_;
    std::string where_;
};

// The stream's restart value is passed through read unchanged, so it must equal the value callers
// test for.
static_assert(platform::input_stream::RESTARTED == READ_RESTARTED);

// A file, FIFO or standard input; only this kind can end rather than fail.
class stream_source : public byte_source {
public:
    long read(std::uint8_t* buffer, std::size_t size, std::string& error) override {
        return stream.read(buffer, size, error);
    }
    bool ended() const override { return stream.ended(); }
    platform::input_stream stream;
};

open_result open_device(const source_address& source, int baud) {
    auto serial = std::make_unique<serial_source>();
    std::string error;
    const platform::serial_open_status status = serial->port.open(source.where, {baud, READ_WAIT_MS}, error);
    if (status == platform::serial_open_status::opened) {
        return opened(std::move(serial));
    }
    // Whether the port may appear later decides retry over fatal, so a missing device can be
    // waited for.
    return failed(platform::may_come_back(status) ? open_outcome::retry : open_outcome::fatal, error);
}

open_result open_tcp(const source_address& source) {
    std::string host;
    int port = 0;
    split_host_port(source.where, 0, false, host, port);
    std::string error;
    const platform::socket_handle socket = platform::connect_tcp(host, port, CONNECT_TIMEOUT_MS, error);
    // Every connection failure answers retry, so a peer that is not yet listening is tried again.
    if (socket == platform::no_socket) {
        return failed(open_outcome::retry, error);
    }
    return opened(std::make_unique<tcp_source>(socket, source.where));
}

open_result open_input(const source_address& source, bool follow) {
    // "-" names standard input and is not looked up as a path; a directory is refused before
    // anything is opened.
    if (source.where != "-" && platform::facts_of_path(source.where).kind == platform::file_kind::folder) {
        return failed(open_outcome::fatal, "'" + source.where + "' is a directory, not a file of records");
    }
    auto input = std::make_unique<stream_source>();
    std::string error;
    const platform::input_open_status status = input->stream.open(source.where, READ_WAIT_MS, error, follow);
    if (status == platform::input_open_status::opened) {
        return opened(std::move(input));
    }
    // Only an absent file is worth retrying; any other open failure is fatal.
    return failed(status == platform::input_open_status::absent ? open_outcome::retry : open_outcome::fatal, error);
}

}  // namespace

// The text the source is named by in messages.
std::string describe(const source_address& source) {
    switch (source.kind) {
        case source_kind::device:
            return source.where;
        case source_kind::tcp:
            return "tcp " + source.where;
        case source_kind::input:
            return source.where == "-" ? std::string("standard input") : source.where;
    }
    // Reached only for a kind value outside the enum.
    return source.where;
}

// Only serial lines and TCP peers are expected to keep sending; files and pipes may pause.
bool may_fall_silent(const source_address& source) { return source.kind != source_kind::input; }

std::string silence_hint(const source_address& source, double seconds) {
    char text[64];
    // snprintf keeps the text within the buffer; 5.0 seconds prints as " for 5 s: ...".
    std::snprintf(text, sizeof text, " for %.0f s: is the unit on, is this its port?", seconds);
    return "no bytes from " + describe(source) + text;
}

bool single_source_from_args(const parsed_args& args, const char* command, std::optional<source_address>& source,
                             std::string& error) {
    // Each option is checked in this order; the second one found is refused, whichever it is.
    const std::pair<const char*, source_kind> kinds[] = {
        {"device", source_kind::device}, {"tcp", source_kind::tcp}, {"input", source_kind::input}};
    for (const auto& [name, kind] : kinds) {
        if (!args.has(name)) {
            continue;
        }
        if (source) {
            error = std::string(command) + " one unit at a time: give one of --device, --tcp and --input";
            return false;
        }
        // An option given without a value yields an empty where.
        source = source_address{kind, args.value_or(name, ""), 0};
    }
    // With no source given the answer is true and `source` stays empty; otherwise the address is
    // checked.
    return !source || check_source_address(*source, error);
}

bool check_source_address(const source_address& source, std::string& error) {
    std::string host;
    int port = 0;
    // Only a TCP address has a form to check; device paths and file paths pass as they are.
    if (source.kind == source_kind::tcp && !split_host_port(source.where, 0, false, host, port)) {
        error = "--tcp takes HOST:PORT, not '" + source.where + "'";
        return false;
    }
    return true;
}

bool baud_supported(long baud) { return platform::serial_baud_supported(baud); }

// A --baud that is absent leaves `baud` at the caller's default.
bool read_baud(const parsed_args& args, int& baud, std::string& error) {
    if (!args.has("baud")) {
        return true;
    }
    const auto value = parse_integer(args.value_or("baud", ""));
    // Both a value that is not an integer and a rate the platform does not support get the same
    // message.
    if (!value || !baud_supported(*value)) {
        error = "--baud takes a standard rate such as 38400, 115200 or 230400, not '" + args.value_or("baud", "") + "'";
        return false;
    }
    baud = int(*value);
    return true;
}

// Matches in two ways: first by the serial port name both paths resolve to, then by comparing the
// device identity of the files.
const source_address* device_named_by(const std::string& out, const std::vector<source_address>& sources) {
    // An empty port name means `out` names no serial port, and only the device comparison below is
    // tried.
    if (const std::string port = platform::serial_port_named(out); !port.empty()) {
        for (const source_address& source : sources) {
            if (source.kind == source_kind::device && platform::serial_port_named(source.where) == port) {
                return &source;
            }
        }
    }
    // "-" is standard output, so its open stream is examined instead of a path.
    const platform::file_facts target = out == "-" ? platform::facts_of_stream(1) : platform::facts_of_path(out);
    // Only a device file with a nonzero device identity can match; anything else answers nullptr.
    if (target.kind != platform::file_kind::device || target.device == 0) {
        return nullptr;
    }
    for (const source_address& source : sources) {
        if (source.kind != source_kind::device) {
            continue;
        }
        // A source's where is first turned into its device path, so a COM name or a stable link is
        // compared by the node it names.
        const platform::file_facts device = platform::facts_of_path(platform::serial_device_path(source.where));
        if (device.kind == platform::file_kind::device && device.device == target.device) {
            return &source;
        }
    }
    return nullptr;
}

open_result open_source(const source_address& source, int baud, bool follow_files) {
    switch (source.kind) {
        case source_kind::device:
            return open_device(source, baud);
        case source_kind::tcp:
            return open_tcp(source);
        case source_kind::input:
            return open_input(source, follow_files);
    }
    // Reached only for a kind value outside the enum.
    return failed(open_outcome::fatal, "unknown source");
}

}  // namespace tavrix::tool
