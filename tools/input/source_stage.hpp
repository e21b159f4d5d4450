// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The first stage of every live road: one source opened when due and tried
// again every second while it is missing, its bytes framed into records, a
// record at the end of a quiet line confirmed by the quiet, a followed file
// that was truncated read again from its top, a pseudo-terminal that closed
// left closed, and a line that says nothing noticed. live runs one per unit,
// calibrate one; each says how the source stands through source_status.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "input/reader_thread.hpp"
#include "input/record_framer.hpp"
#include "input/record_source.hpp"

namespace tavrix::tool {

using source_clock = std::chrono::steady_clock;

// A missing source is tried again this often.
constexpr auto SOURCE_RETRY_GAP = std::chrono::seconds(1);
// A line quiet for this long after a whole record confirms that record's end
// (a unit that stopped, a FIFO between writers); the records come 6.25 ms apart.
constexpr auto SOURCE_QUIET_GAP = std::chrono::milliseconds(50);

struct source_settings {
    source_address address;  // its unit is the inbox's source number
    const char* command = "";
    std::string name;  // how messages name it: "unit 0 (device /dev/ttyUSB0)"
    int baud = 115200;
    // An input followed as it grows; otherwise read to its end, which ends the source.
    bool follow_files = true;
    bool once = false;         // any failure ends the run
    bool status_line = false;  // a terminal's status line is cleared before a message
    // What a closed pseudo-terminal's message says follows.
    std::string left_closed = "it is not opened again";
};

// Where a source stands: not yet opened (or not there), open, open and
// silent, lost after it was open and tried again, ended or left closed.
enum class source_phase { waiting, open, silent, lost_retrying, ended };
// "waiting", "open", "silent", "lost, retrying", "ended": for a status line or a page.
const char* phase_word(source_phase phase);

// How a source stands, for a status line or a page.
struct source_status {
    std::string what;  // "/dev/ttyUSB0", "tcp 127.0.0.1:5000"
    source_phase phase = source_phase::waiting;
    std::string detail;       // the last failure, or the hint of a silence
    double seconds = 0;       // open: since its last byte (or its opening); lost or waiting: since it failed
    bool bytes_came = false;  // since it was last opened
    bool retrying = false;    // not open, and tried again every second
    std::uint64_t records = 0;
};

// What happened to a source in a chunk or an attempt to open it.
enum class source_event {
    none,             // bytes taken, or nothing to do
    ended,            // its end came (standard input, an input read to its end)
    closed_for_good,  // a pseudo-terminal that closed: it is not opened again
    // The run ends with 1 (`failure` says why, for the caller to say): with
    // `once` any failure, a line that cannot be ours at the start, an input
    // read to its end that fails on the way.
    failed,
};

// The next stage of the road, which each confirmed record is handed to: the
// session and its outputs (live), the fit (calibrate), the capture (record).
using record_sink = std::function<void(const raw_record&, int resync_steps)>;

struct source_stage {
    source_settings settings;
    record_sink on_record;
    record_framer framer;
    // The open source and the thread that reads it; the thread goes first.
    std::unique_ptr<byte_source> opened;
    std::unique_ptr<reader_thread> reader;
    bool finished = false;
    bool ever_opened = false;
    bool outage_reported = false;
    bool silence_reported = false;
    std::string detail;   // why it was last lost or could not be opened
    std::string failure;  // why the run ends, after an event `failed`
    std::uint64_t bytes = 0;
    std::uint64_t bytes_at_open = 0;
    source_clock::time_point failed_at{};  // when it was last lost or first not there
    source_clock::time_point retry_at{};
    source_clock::time_point opened_at{};
    source_clock::time_point last_bytes_at{};
};

// Opens the source when it is closed, not finished and due, its reader
// posting to `inbox`; failed when the run must end.
source_event open_when_due(source_stage& stage, source_inbox& inbox, source_clock::time_point now);

// Takes one chunk of this source's reader: bytes to the framer, a truncated
// file read again, a failure or an end closing it (a source tried again or
// left closed is said as a warning).
source_event take_chunk(source_stage& stage, source_chunk& chunk);

// Confirms a last record by the line's quiet after it.
void confirm_quiet_record(source_stage& stage, source_clock::time_point now);

// The earliest of `wake` and when the stage next needs a look.
source_clock::time_point next_look(const source_stage& stage, source_clock::time_point wake);

// Seconds a serial line or TCP peer has sent nothing, since it was opened or
// since its last bytes; 0 for a file or a pipe, and while closed.
double silent_seconds(const source_stage& stage, source_clock::time_point now);

// True once per silence, when a line's silence reaches SILENCE_HINT_S.
bool silence_begins(source_stage& stage, source_clock::time_point now);

// The reader stops first, then the source closes.
void close_source(source_stage& stage);

source_status status_of(const source_stage& stage, source_clock::time_point now);

}  // namespace tavrix::tool
