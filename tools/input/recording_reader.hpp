// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The records of a recording file or pipe, as replay and calibrate read it.
// A recording that starts on a record boundary is read 20 bytes at a time,
// exactly as written, repeated and faulty records included, for the library
// to judge. One that does not (captured from the line with `cat`, starting in
// the middle of a record) goes through the framer live input uses, which
// skips to the first whole record and keeps the rest on their boundaries;
// what framing did is counted for the summary. Memory does not grow with the
// recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "input/record_framer.hpp"

namespace tavrix::tool {

// The bytes at the start that must hold records on their boundaries for a
// recording to be read as written: as many records as the framer needs to lock.
constexpr std::size_t RECORDING_HEAD_BYTES = LOCK_RECORDS * RAW_RECORD_BYTES;

// Whether the first RECORDING_HEAD_BYTES (or fewer: a short recording is
// taken as it is) start with records: each header names a format, the same
// one, and the counter steps on by less than the framer's largest step (a
// record sent twice, or a few lost, is the library's to judge). A start in
// the middle of a record shows channel bytes there instead.
bool starts_on_a_boundary(const std::vector<std::uint8_t>& head);

class recording_reader {
public:
    explicit recording_reader(std::FILE* file) : file_(file) {}

    // Reads the start to see whether it sits on a record boundary (next()
    // does it if this was not called).
    void start();
    // The next record and, after a resync of the framer, the counter steps
    // the skipped bytes stand for (else 0); false at the end or on a read
    // error (std::ferror of the file tells which).
    bool next(raw_record& record, int& resync_steps);
    // Whether the recording did not start on a record boundary and is read
    // through the framer.
    bool framed() const { return framed_; }
    // Read as written: the bytes of a last record cut short (0 when framed:
    // the framer counts them as skipped).
    std::size_t trailing_bytes() const { return trailing_; }
    const framing_counts& counts() const { return framer_.counts(); }

private:
    bool next_framed(raw_record& record, int& resync_steps);

    std::FILE* file_;
    bool started_ = false;
    bool framed_ = false;
    bool ended_ = false;
    std::size_t trailing_ = 0;
    std::vector<std::uint8_t> head_;  // the bytes read to look at the start
    std::size_t head_used_ = 0;
    record_framer framer_;
    std::deque<std::pair<raw_record, int>> ready_;
};

// What framing did to a recording that did not start on a record boundary,
// for the summary: "'PATH' does not start on a record boundary; read as live
// input is: N bytes skipped, ...".
std::string framing_note(const std::string& path, const framing_counts& counts);

}  // namespace tavrix::tool
