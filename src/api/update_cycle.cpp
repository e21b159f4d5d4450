#include "api/update_cycle.hpp"

#include "conditioning/calibration.hpp"
#include "conditioning/input_filters.hpp"
#include "exact_maths/numeric.hpp"
#include "feedback/gyro_bias_feedback.hpp"
#include "orientation/orientation_cycle.hpp"
#include "output/encoding.hpp"
#include "output/frames.hpp"
#include "output/smoothing.hpp"
#include "records/raw_record.hpp"

namespace tavrix {

namespace {

// The road of one record's data through the stages. Each stage reads what it
// is given and writes only the record it owns; on the first pass every stage
// seeds its state from this record.
void run_processing_pass(unit_state& unit, bool first_pass, output_trig_memo& memo) {
    const unit_config& config = unit.config;
    const float sample_rate = unit.timing.sample_rate;
    conditioning_state& conditioning = unit.conditioning;
    orientation_state& estimate = unit.estimate;
    output_state& output = unit.output;

    if (first_pass) {
        seed_gyro_bias(unit.sample, conditioning.bias);
    }
    calibrate_inputs(unit.sample, unit.calibration, conditioning.bias.gyro_bias, config.flags, unit.calibrated);
    // The last pass's motion class restarts the gravity filter after motion.
    const bool moving_last_pass = estimate.still_count == 0;
    filter_inputs(unit.calibrated, sample_rate, first_pass, moving_last_pass, conditioning.filters, unit.filtered);

    update_orientation(unit.calibrated, unit.filtered, sample_rate, config.flags, first_pass, estimate);

    apply_frames(config, estimate.orientation, first_pass, output.frames);
    const smoothing_inputs smoothing{config.flags, config.smoothing_level, estimate.motion_class, sample_rate};
    smooth_output(output.frames.framed_orient, smoothing, first_pass, output.smoothing, memo);
    encode_result(config, output.smoothing.output_angles, output.smoothing.output_matrix, output.result);

    // Feedback for the next record: the bias follows the gyros while still.
    track_gyro_bias(unit.sample, sample_rate, estimate.abs_delta, estimate.motion_class, conditioning.bias);
}

// Answers whether the record goes on to processing. Keeps the running bit of
// the configuration's status and counts the start-up records.
bool advance_phase(unit_status& status, unit_config& config, sample_timing& timing) {
    switch (status.phase) {
        case unit_phase::idle:
            config.status = static_cast<std::uint8_t>(config.status & ~STATUS_RUNNING);
            timing.warmup_count = 1;
            status.phase = unit_phase::warmup;
            return false;
        case unit_phase::warmup:
            timing.warmup_count = static_cast<std::uint8_t>(timing.warmup_count + 1);
            if (timing.warmup_count < START_RECORDS) {
                return false;
            }
            status.phase = unit_phase::initialising;
            return true;
        case unit_phase::initialising:
            return true;
        case unit_phase::running:
            config.status = static_cast<std::uint8_t>(config.status | STATUS_RUNNING);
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
    if (!advance_phase(status, unit.config, unit.timing)) {
        return;
    }
    // The one place that decides the first pass.
    const bool first_pass = status.phase == unit_phase::initialising;
    if (!update_sample_rate(unit.sample, first_pass, unit.timing)) {
        return;
    }
    run_processing_pass(unit, first_pass, memo);
    if (first_pass) {
        status.phase = unit_phase::running;
    }
}

bool update_sample_rate(const decoded_sample& sample, bool first_pass, sample_timing& timing) {
    if (first_pass) {
        // The first pass always sees a delta of one step.
        timing.previous_counter = static_cast<std::uint8_t>(sample.sample_counter == 0 ? sample.counter_modulus - 1
                                                                                       : sample.sample_counter - 1);
    }
    int delta = int(sample.sample_counter) - int(timing.previous_counter);
    if (delta < 0) {
        delta += sample.counter_modulus;
    }
    timing.previous_counter = sample.sample_counter;
    // A counter that did not move, or a format-1 counter byte above 127 that
    // still leaves the delta below one step: the record is dropped, since the
    // filters and the gyro step divide by the rate.
    if (delta < 1) {
        return false;
    }
    // The counter rate over the steps since the last processed record.
    timing.sample_rate = store_float(RECORDS_PER_SECOND / delta);
    return true;
}

}  // namespace tavrix
