// The feedback step of a processing pass: once the orientation stage has
// classified the unit as still, the gyro channels of this very sample feed
// the zero-rate bias that calibration subtracts from the next record on.
#pragma once

#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "orientation/motion_class.hpp"
#include "records/raw_record.hpp"

namespace tavrix {

// Entries in each of the bias tracker's windows: its means are the bias.
constexpr int BIAS_WINDOW_LENGTH = 30;

struct gyro_bias_state {
    vec3 gyro_bias;
    float bias_window_x[BIAS_WINDOW_LENGTH];
    float bias_window_y[BIAS_WINDOW_LENGTH];
    float bias_window_z[BIAS_WINDOW_LENGTH];
    float bias_sum[3];
    std::uint16_t bias_window_pos;
};

// The first pass starts the bias and every window entry at this sample's gyro
// channels.
void seed_gyro_bias(const decoded_sample& sample, gyro_bias_state& bias);

// While the unit is settled (motion_class still) and its field orientation
// turns slowly (abs_delta over one step at sample_rate), feeds the gyro
// channels into the windows whose means become gyro_bias.
void track_gyro_bias(const decoded_sample& sample, float sample_rate, const mat3& abs_delta, motion motion_class,
                     gyro_bias_state& bias);

}  // namespace tavrix
