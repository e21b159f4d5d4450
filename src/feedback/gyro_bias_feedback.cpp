/*
 * Keeps the gyro bias as a running mean over a 30-entry window of the x and y gyro channels, with
 * z held at zero. seed_gyro_bias must run first, filling every window entry and the sums. Each
 * later track_gyro_bias call, made only on still and slowly turning samples, overwrites the oldest
 * entry at bias_window_pos and updates the sum.
 */
#include "feedback/gyro_bias_feedback.hpp"

#include "exact_maths/numeric.hpp"

namespace tavrix {

namespace {

// (3 degrees per second)^2 in rad^2/s^2, with pi taken as 3.1415926.
constexpr double MAX_TURN_RATE_SQ = 0.0027415566845485442;
// 1/30 as a float: the window sum is multiplied by it, not divided by 30.
constexpr float ONE_THIRTIETH = 0.0333333351f;
static_assert(BIAS_WINDOW_LENGTH == 30, "ONE_THIRTIETH is the window's reciprocal");

}  // namespace

void seed_gyro_bias(const decoded_sample& sample, gyro_bias_state& bias) {
    bias.gyro_bias = vec3{{sample.volts[CHANNEL_GYRO_X], sample.volts[CHANNEL_GYRO_Y], 0.0f}};
    for (int i = 0; i < BIAS_WINDOW_LENGTH; ++i) {
        bias.bias_window_x[i] = bias.gyro_bias[0];
        bias.bias_window_y[i] = bias.gyro_bias[1];
        bias.bias_window_z[i] = 0.0f;
    }
    bias.bias_window_pos = 0;
    for (int i = 0; i < 3; ++i) {
        // Sum is thirty times the seed, so the first mean equals the seed itself.
        bias.bias_sum[i] = store_float(double(bias.gyro_bias[i]) * BIAS_WINDOW_LENGTH);
    }
}

void track_gyro_bias(const decoded_sample& sample, float sample_rate, const mat3& abs_delta, motion motion_class,
                     gyro_bias_state& bias) {
    if (motion_class != motion::still) {
        return;
    }
    const mat3& d = abs_delta;
    // Off-diagonal elements d[1], d[2], d[5] scaled to per second; e.g. each 1e-3 at 30 Hz gives
    // 3e-6 * 900 = 0.0027, just inside the limit.
    const double turn_sq =
        ((double(d[1]) * d[1] + double(d[2]) * d[2]) + double(d[5]) * d[5]) * sample_rate * sample_rate;
    if (turn_sq > MAX_TURN_RATE_SQ) {
        return;
    }

    const int p = bias.bias_window_pos;
    const float gyro_x = sample.volts[CHANNEL_GYRO_X];
    const float gyro_y = sample.volts[CHANNEL_GYRO_Y];
    // Subtracting the oldest entry and adding the new one avoids re-summing the window.
    bias.bias_sum[0] = store_float(double(bias.bias_sum[0]) - bias.bias_window_x[p] + gyro_x);
    bias.bias_sum[1] = store_float(double(bias.bias_sum[1]) - bias.bias_window_y[p] + gyro_y);
    bias.bias_sum[2] = 0.0f;
    bias.gyro_bias[0] = store_float(double(bias.bias_sum[0]) * ONE_THIRTIETH);
    bias.gyro_bias[1] = store_float(double(bias.bias_sum[1]) * ONE_THIRTIETH);
    bias.gyro_bias[2] = 0.0f;
    bias.bias_window_x[p] = gyro_x;
    bias.bias_window_y[p] = gyro_y;
    bias.bias_window_z[p] = 0.0f;
    // Position wraps from 29 back to 0.
    bias.bias_window_pos = static_cast<std::uint16_t>(p + 1 == BIAS_WINDOW_LENGTH ? 0 : p + 1);
}

}  // namespace tavrix
