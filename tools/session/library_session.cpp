#include "session/library_session.hpp"

#include <cstdio>
#include <cstring>

#include "api/library.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

library_session::library_session() : lib(std::make_unique<library_state>()) {}
library_session::~library_session() = default;

bool read_calibration(const char* command, const std::string& path, std::vector<std::uint8_t>& cal,
                      std::string& error) {
    if (!read_file_bytes(path, cal, error)) {
        return false;
    }
    if (cal.size() < TAVRIX_CAL_RECORD_SIZE) {
        error = input_name(path) + " has " + std::to_string(cal.size()) + " bytes; a calibration record has 336";
        return false;
    }
    if (cal.size() > TAVRIX_CAL_RECORD_SIZE) {
        warning(command, input_name(path) + " has " + std::to_string(cal.size()) +
                             " bytes; only the first 336 are the calibration record");
    }
    const std::vector<std::string> bad = non_finite_calibration_values(cal.data());
    if (!bad.empty()) {
        warning(command, input_name(path) + ": " + std::to_string(bad.size()) + " of its calibration values " +
                             (bad.size() == 1 ? "is" : "are") + " not finite (first: " + bad.front() +
                             "); the library loads them and its results will not be finite");
    }
    return true;
}

bool load_unit(library_session& session, int unit, const std::vector<std::uint8_t>& cal,
               const tavrix_unit_config& config, estimator_kind estimator, const char* command,
               const std::string& cal_path, std::string& error) {
    if (library_caldata(*session.lib, unit, cal.data()) != TAVRIX_OK) {
        char text[96];
        std::snprintf(text, sizeof text, " is 0x%04X, not 0x%04X; the library loads it anyway",
                      unsigned(cal[2] | cal[3] << 8), TAVRIX_CAL_MARKER);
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
    }
    return true;
}

session_result process_record(library_session& session, int unit, const std::uint8_t* raw) {
    session_unit& state = session.units[unit];
    session_result out;
    out.unit = unit;
    std::uint8_t result[TAVRIX_RESULT_SIZE] = {};
    if (state.kalman) {
        out.answer = kalman_compute(*state.kalman, raw, state.config.output_mode, out.result);
    } else {
        out.answer = library_compute(*session.lib, unit, raw, result);
    }
    // A record of an unknown format carries no counter, which reads as no step.
    raw_record record;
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
    if (out.answer == TAVRIX_OK && !state.kalman) {
        out.result =
            decode_result(result, state.config.output_mode, (state.config.flags & TAVRIX_FLAG_FLOAT_OUTPUT) != 0);
    }
    return out;
}

}  // namespace tavrix::tool
