#include "api/update_cycle.hpp"

#include "api/raw_record.hpp"
#include "conditioning/calibration.hpp"
#include "conditioning/lowpass.hpp"
#include "feedback/gyro_bias_feedback.hpp"
#include "orientation/orientation_cycle.hpp"
#include "output/encoding.hpp"
#include "output/frames.hpp"
#include "output/smoothing.hpp"
#include "rotmath/numeric.hpp"

namespace tavrix {

namespace {

void run_processing_pass(unit_state& unit, std::uint8_t phase, output_trig_memo& memo) {
    if (phase == PHASE_INITIALISING) {
        seed_gyro_bias(unit.sample, unit.bias);
    }
    calibrate_inputs(unit.sample, unit.calibration, unit.bias.gyro_bias, unit.config.flags, unit.calibrated);
    filter_inputs(unit, phase);
    update_orientation(unit, phase);
    apply_frames(unit, phase);
    smooth_output(unit, phase, memo);
    encode_result(unit);
    // Feedback for the next record: the bias follows the gyros while still.
    track_gyro_bias(unit.sample, unit.sample_rate, unit.abs_delta, unit.motion_class, unit.bias);
}

// Answers whether the record goes on to processing.
bool advance_phase(unit_state& unit, unit_status& status) {
    switch (status.phase) {
        case PHASE_IDLE:
            unit.config.status = static_cast<std::uint8_t>(unit.config.status & ~STATUS_RUNNING);
            unit.warmup_count = 1;
            status.phase = PHASE_WARMUP;
            return false;
        case PHASE_WARMUP:
            unit.warmup_count = static_cast<std::uint8_t>(unit.warmup_count + 1);
            if (unit.warmup_count < START_RECORDS) {
                return false;
            }
            status.phase = PHASE_INITIALISING;
            return true;
        case PHASE_INITIALISING:
            return true;
        case PHASE_RUNNING:
            unit.config.status = static_cast<std::uint8_t>(unit.config.status | STATUS_RUNNING);
            return true;
        default:
            return false;
    }
}

}  // namespace

void run_update_cycle(unit_state& unit, unit_status& status, output_trig_memo& memo) {
    if (!decode_raw_record(unit.raw, unit.sample)) {
        return;
    }
    if (!advance_phase(unit, status)) {
        return;
    }
    if (!update_sample_rate(unit, status.phase)) {
        return;
    }
    run_processing_pass(unit, status.phase, memo);
    if (status.phase == PHASE_INITIALISING) {
        status.phase = PHASE_RUNNING;
    }
}

void run_update_cycle(unit_state& unit, unit_status& status) {
    output_trig_memo memo{};
    run_update_cycle(unit, status, memo);
}

bool update_sample_rate(unit_state& unit, std::uint8_t phase) {
    if (phase == PHASE_INITIALISING) {
        // The initialising pass always sees a delta of one step.
        unit.previous_counter = static_cast<std::uint8_t>(
            unit.sample.sample_counter == 0 ? unit.sample.counter_modulus - 1 : unit.sample.sample_counter - 1);
    }
    int delta = int(unit.sample.sample_counter) - int(unit.previous_counter);
    if (delta < 0) {
        delta += unit.sample.counter_modulus;
    }
    unit.previous_counter = unit.sample.sample_counter;
    // A counter that did not move, or a format-1 counter byte above 127 that
    // still leaves the delta below one step: the record is dropped, since the
    // filters and the gyro step divide by the rate.
    if (delta < 1) {
        return false;
    }
    unit.sample_rate = store_float(COUNTER_RATE_HZ / delta);
    return true;
}

}  // namespace tavrix
