// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/library_session.hpp"

#include <cstdio>
#include <cstring>

#include "api/library.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "records/cal_record.hpp"
#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

// The destructor is defaulted in this file, where library_state is a complete type.
library_session::library_session() : lib(std::make_unique<library_state>()) {}
library_session::~library_session() = default;

// Asks for 337 bytes; only exactly 336 is a record. Otherwise the message gives the bytes read if
// the file ended early, else the file's size if known, else "more than 336". A 400-byte file reads
// 337 and reports 400.
bool read_calibration(const char* command, const std::string& path, std::vector<std::uint8_t>& cal,
                      std::string& error) {
    // One byte more than a record tells a longer file from a record, however
    // long the file is: nothing past it is read.
    input_file in;
    if (!in.open(path, error)) {
        return false;
    }
    std::uint8_t bytes[TAVRIX_CAL_RECORD_SIZE + 1];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, in.get());
    if (std::ferror(in.get()) != 0) {
        error = file_error("cannot read", path);
        return false;
    }
    if (got != TAVRIX_CAL_RECORD_SIZE) {
        const std::string size = got < sizeof bytes ? std::to_string(got)
                                 : in.size() > 0    ? std::to_string(in.size())
                                                    : "more than " + std::to_string(TAVRIX_CAL_RECORD_SIZE);
        error = input_name(path) + " has " + size + " bytes; a calibration record has exactly " +
                std::to_string(TAVRIX_CAL_RECORD_SIZE);
        return false;
    }
    return take_calibration(command, input_name(path), bytes, got, cal, error);
}

bool take_calibration(const char* command, const std::string& name, const std::uint8_t* bytes, std::size_t size,
                      std::vector<std::uint8_t>& cal, std::string& error) {
    if (size != TAVRIX_CAL_RECORD_SIZE) {
        error = name + " has " + std::to_string(size) + " bytes; a calibration record has exactly " +
                std::to_string(TAVRIX_CAL_RECORD_SIZE);
        return false;
    }
    // cal now holds just the record, so the checks and loads after this read no more than 336
    // bytes.
    cal.assign(bytes, bytes + TAVRIX_CAL_RECORD_SIZE);
    const std::vector<std::string> bad = non_finite_calibration_values(cal.data());
    if (!bad.empty()) {
        warning(command, name + ": " + std::to_string(bad.size()) + " of its calibration values " +
                             (bad.size() == 1 ? "is" : "are") + " not finite (first: " + bad.front() +
                             "); the library loads them and its results will not be finite");
    }
    return true;
}

// The library takes the calibration and configuration before the unit's state is reset, so a
// reload restarts its index and clock at zero. When Kalman's start fails, loaded is false although
// the library already holds the record.
bool load_unit(library_session& session, int unit, const std::vector<std::uint8_t>& cal,
               const tavrix_unit_config& config, estimator_kind estimator, const char* command,
               const std::string& cal_path, std::string& error) {
    if (library_caldata(*session.lib, unit, cal.data()) != TAVRIX_OK) {
        char text[96];
        std::snprintf(text, sizeof text, " is 0x%04X, not 0x%04X; the library loads it anyway",
                      unsigned(calibration_marker(cal.data())), unsigned(cal_layout::VALID_MARKER));
        warning(command, "calibration marker in " + input_name(cal_path) + text);
    }
    const int answer = library_setconfig(*session.lib, unit, &config);
    if (answer != TAVRIX_OK) {
        error = "the library refused the configuration with code " + std::to_string(answer);
        return false;
    }
    session_unit& state = session.units[unit];
    state = session_unit{};
    state.loaded = true;
    state.config = config;
    if (estimator == estimator_kind::kalman) {
        state.kalman = start_kalman_session(cal.data());
        if (!state.kalman) {
            state.loaded = false;
            error = input_name(cal_path) +
                    ": the Kalman estimator refuses this calibration record (a magnetometer, accelerometer or "
                    "gyro value that is not finite, or a gain that is zero or far out of range)";
            return false;
        }
    }
    return true;
}

// Adds steps directly and clears previous_counter, so the next record steps by 1 without adding:
// at 100 steps, a resync by 3 gives 103, and the next record stays at 103. Before any record,
// nothing is added.
void resync_clock(library_session& session, int unit, int steps) {
    session_unit& state = session.units[unit];
    if (state.previous_counter >= 0) {
        // With no previous counter the next record steps the clock by none.
        state.counter_steps += steps;
        state.previous_counter = -1;
    }
}

// index counts every record from 0, unknown formats included; time_s is the summed steps divided
// by RECORDS_PER_SECOND.
void advance_clock(session_unit& state, const std::uint8_t* raw, session_result& out) {
    // A record of an unknown format carries no counter, which reads as no step.
    // The library's record, not the framer's bytes of the same name.
    tavrix::raw_record record;
    std::memcpy(record.bytes, raw, sizeof record.bytes);
    const record_counter counter = read_record_counter(record);
    if (counter.known) {
        int step = 1;
        if (state.previous_counter >= 0) {
            step = counter_step(state.previous_counter, counter.sample_counter, counter.counter_modulus);
            state.counter_steps += step;
        }
        state.previous_counter = counter.sample_counter;
        out.counter_moved = step != 0;
    }
    out.index = state.records++;
    out.time_s = double(state.counter_steps) / RECORDS_PER_SECOND;
}

session_result process_record(library_session& session, int unit, const std::uint8_t* raw) {
    session_unit& state = session.units[unit];
    session_result out;
    out.unit = unit;
    std::uint8_t result[TAVRIX_RESULT_SIZE] = {};
    if (state.kalman) {
        out.answer = kalman_compute(*state.kalman, raw, state.config.output_mode, out.result);
        if (out.answer == TAVRIX_OK) {
            out.uncertainty_rad = kalman_uncertainty(*state.kalman);
        }
    } else {
        out.answer = library_compute(*session.lib, unit, raw, result);
    }
    advance_clock(state, raw, out);
    if (out.answer == TAVRIX_OK && !state.kalman) {
        out.result =
            decode_result(result, state.config.output_mode, (state.config.flags & TAVRIX_FLAG_FLOAT_OUTPUT) != 0);
    }
    return out;
}

}  // namespace tavrix::tool
