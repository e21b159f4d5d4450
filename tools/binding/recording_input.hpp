// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The binding's inputs as the tool's code takes them: a recording as a
// stream (a file, or bytes in memory read as one), a calibration record, and
// the options as parsed arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "tavrix_replay.h"

namespace tavrix::tool {

// How messages name a recording or calibration handed over as bytes.
constexpr const char* RECORDING_BYTES = "recording bytes";
constexpr const char* CALIBRATION_BYTES = "calibration bytes";

class recording_stream {
public:
    recording_stream() = default;
    recording_stream(const recording_stream&) = delete;
    recording_stream& operator=(const recording_stream&) = delete;
    ~recording_stream();

    bool open(const tavrix_replay_input& input, std::string& error);
    std::FILE* get() const { return memory_ != nullptr ? memory_ : file_.get(); }
    // The file's path, or RECORDING_BYTES.
    const std::string& name() const { return name_; }
    // Bytes in the recording; 0 for a pipe.
    std::uint64_t size() const { return size_; }

private:
    input_file file_;
    std::FILE* memory_ = nullptr;
    std::string name_;
    std::uint64_t size_ = 0;
};

// The calibration record from the file or the bytes, with the tool's checks.
bool input_calibration(const tavrix_replay_input& input, std::vector<std::uint8_t>& cal, std::string& error);

// The options as replay's parser would give them.
parsed_args input_options(const tavrix_replay_input& input);

}  // namespace tavrix::tool
