// The library's whole memory for one unit: its state record, grouped by the
// stage that owns each part, and its status. Of all this only the 20-byte
// configuration block and the 36-byte result are seen by hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "conditioning/calibration.hpp"
#include "conditioning/input_filters.hpp"
#include "feedback/gyro_bias_feedback.hpp"
#include "orientation/orientation_state.hpp"
#include "output/encoding.hpp"
#include "output/frames.hpp"
#include "output/smoothing.hpp"
#include "records/config_block.hpp"
#include "records/raw_record.hpp"
#include "tavrixalg.h"

namespace tavrix {

constexpr int MAX_UNITS = TAVRIX_MAX_UNITS;

// Phases of a unit; any other stored value behaves like none (never
// prepared).
enum class unit_phase : std::uint8_t {
    none = 0,
    idle = 2,
    warmup = 3,
    initialising = 4,  // the single first pass, in which every stage seeds its state
    running = 5,
};

struct unit_status {
    unit_phase phase;
};

// The update cycle's own counts: start-up records and the sample rate.
struct sample_timing {
    std::uint8_t warmup_count;
    std::uint8_t previous_counter;
    // 160 Hz over the counter steps since the last processed record.
    float sample_rate;
};

// What input conditioning keeps from pass to pass.
struct conditioning_state {
    accel_filter_bank filters;
    // Written by the feedback step at the end of each pass; calibration
    // subtracts gyro_bias from the next record on.
    gyro_bias_state bias;
};

// What the output stage keeps: frames, smoothing and the encoded result.
struct output_state {
    output_frames frames;
    smoothing_state smoothing;
    result_record result;
};

struct unit_state {
    unit_config config;
    raw_record raw;
    decoded_sample sample;
    sample_timing timing;
    sensor_calibration calibration;
    // The values of the latest pass, as calibration and filtering made them.
    calibrated_inputs calibrated;
    filtered_inputs filtered;
    conditioning_state conditioning;
    orientation_state estimate;
    output_state output;
};

static_assert(offsetof(unit_state, config) == 0);
// The host's view and the library's must never hold a reference or a pointer:
// the records are copied bit for bit and zero at load.
static_assert(std::is_trivially_copyable_v<unit_state>);
static_assert(std::is_standard_layout_v<unit_state>);

}  // namespace tavrix
