// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "binding/recording_input.hpp"

#include "session/library_session.hpp"

namespace tavrix::tool {

recording_stream::~recording_stream() {
    if (memory_ != nullptr) {
        std::fclose(memory_);
    }
}

bool recording_stream::open(const tavrix_replay_input& input, std::string& error) {
    if (input.recording_path != nullptr) {
        name_ = input.recording_path;
        if (!file_.open(name_, error)) {
            return false;
        }
        size_ = file_.size();
        return true;
    }
    name_ = RECORDING_BYTES;
    size_ = input.recording_size;
    // The bytes are read through the same stream functions as a file, so
    // one loop serves both; an empty recording has nothing to read.
    static const std::uint8_t nothing = 0;
    const void* bytes = size_ > 0 && input.recording != nullptr ? input.recording : &nothing;
    memory_ = fmemopen(const_cast<void*>(bytes), size_ > 0 ? std::size_t(size_) : 1, "rb");
    if (memory_ == nullptr) {
        error = "cannot read the recording bytes";
        return false;
    }
    if (size_ == 0) {
        std::fgetc(memory_);  // at its end at once
    }
    return true;
}

bool input_calibration(const tavrix_replay_input& input, std::vector<std::uint8_t>& cal, std::string& error) {
    if (input.calibration_path != nullptr) {
        return read_calibration("replay", input.calibration_path, cal, error);
    }
    return take_calibration("replay", CALIBRATION_BYTES, input.calibration, std::size_t(input.calibration_size), cal,
                            error);
}

parsed_args input_options(const tavrix_replay_input& input) {
    parsed_args args;
    for (int i = 0; i < input.option_count; ++i) {
        args.occurrences.push_back({input.option_names[i], input.option_values[i]});
    }
    return args;
}

}  // namespace tavrix::tool
