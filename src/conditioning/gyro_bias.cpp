/*
 * Estimates the x and y gyro bias as a running average of their channel voltages over a ring of
 * windows. The estimate only moves on passes classed still whose squared turn rate is within the
 * limit. On each such pass the oldest entry is swapped out of a running sum.
 */
#include "conditioning/gyro_bias.hpp"

#include "rotmath/numeric.hpp"

namespace tavrix {

namespace {

// (3 degrees per second)^2 in rad^2/s^2, with pi taken as 3.1415926.
constexpr double MAX_TURN_RATE_SQ = 0.0027415566845485442;
// 1/30 as a float: the window sum is multiplied by it, not divided by 30.
constexpr float ONE_THIRTIETH = 0.0333333351f;

}  // namespace

int track_gyro_bias(unit_state& unit) {
    if (unit.motion_class != MOTION_STILL) {
        // The answer is 1 on every path.
        return 1;
    }
    const mat3& d = unit.abs_delta;
    // Only elements 1, 2 and 5 of abs_delta enter. Multiplying by the squared sample rate turns
    // the per-record change into a rate.
    const double turn_sq = ((double(d[1]) * d[1] + double(d[2]) * d[2]) + double(d[5]) * d[5]) *
                           unit.sample_rate * unit.sample_rate;
    if (turn_sq > MAX_TURN_RATE_SQ) {
        return 1;
    }

    const int p = unit.bias_window_pos;
    // The x gyro is channel 6 and the y gyro is channel 5.
    const float gyro_x = unit.volts[6];
    const float gyro_y = unit.volts[5];
    // The sum loses the entry at p, the one about to be overwritten, and gains the new voltage, so
    // no full re-sum is needed.
    unit.bias_sum[0] = store_float(double(unit.bias_sum[0]) - unit.bias_window_x[p] + gyro_x);
    unit.bias_sum[1] = store_float(double(unit.bias_sum[1]) - unit.bias_window_y[p] + gyro_y);
    unit.bias_sum[2] = 0.0f;
    unit.gyro_bias[0] = store_float(double(unit.bias_sum[0]) * ONE_THIRTIETH);
    unit.gyro_bias[1] = store_float(double(unit.bias_sum[1]) * ONE_THIRTIETH);
    unit.gyro_bias[2] = 0.0f;
    unit.bias_window_x[p] = gyro_x;
    unit.bias_window_y[p] = gyro_y;
    unit.bias_window_z[p] = 0.0f;
    unit.bias_window_pos = static_cast<std::uint16_t>(p + 1 == BIAS_WINDOW ? 0 : p + 1);
    return 1;
}

}  // namespace tavrix
