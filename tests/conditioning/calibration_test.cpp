// Calibrated field vectors, gyro rates with their configuration and dead
// band, and the bias seeding of the initialising pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "conditioning/calibration.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// Channels: 0..2 magnetometer x, y, z; 3 accel y; 4 accel x; 5 gyro y;
// 6 gyro x; 7 accel z.
unit_state calibrated_unit(const mat3& mag_matrix, const mat3& accel_matrix) {
    unit_state unit{};
    unit.mag_matrix = mag_matrix;
    unit.accel_matrix = accel_matrix;
    const float volts[8] = {0.25f, -0.5f, 0.75f, 0.5f, 1.0f, 0.0f, 0.0f, 0.25f};
    std::memcpy(unit.volts, volts, sizeof volts);
    unit.config.flags = 0x1F;
    return unit;
}

TEST(CalibrateInputs, IdentityCalibrationPassesTheChannelsInAxisOrder) {
    unit_state unit = calibrated_unit(identity_mat3(), identity_mat3());
    calibrate_inputs(unit, PHASE_RUNNING);
    EXPECT_TRUE(same_bits(vec3{{0.25f, -0.5f, 0.75f}}, unit.mag_cal));
    EXPECT_TRUE(same_bits(vec3{{1.0f, 0.5f, 0.25f}}, unit.accel_cal));
}

TEST(CalibrateInputs, OffsetsThenMatrixRowsTimesTheVector) {
    unit_state unit = calibrated_unit(mat3{{1, 0, 0, 0, 2, 0, 1, 1, 1}}, mat3{{1, 2, 3, 4, 5, 6, 7, 8, 10}});
    unit.mag_offset = vec3{{0.25f, 0.5f, -0.25f}};
    unit.accel_offset = vec3{{0.5f, 0.25f, 0.125f}};
    calibrate_inputs(unit, PHASE_RUNNING);
    // d = (0, -1, 1); e = (0.5, 0.25, 0.125).
    EXPECT_TRUE(same_bits(vec3{{0.0f, -2.0f, 0.0f}}, unit.mag_cal));
    EXPECT_TRUE(same_bits(vec3{{1.375f, 4.0f, 6.75f}}, unit.accel_cal));
}

TEST(CalibrateInputs, OffsetDifferencesAreRoundedBeforeTheProduct) {
    // 1 - 2^-30 is 1 as a float: the row (1, -1, 0) then cancels exactly,
    // where an unrounded difference would leave -2^-30.
    unit_state unit = calibrated_unit(mat3{{1, -1, 0, 0, 1, 0, 0, 0, 1}}, identity_mat3());
    unit.volts[0] = 1.0f;
    unit.volts[1] = 1.0f;
    unit.mag_offset = vec3{{std::ldexp(1.0f, -30), 0.0f, 0.0f}};
    calibrate_inputs(unit, PHASE_RUNNING);
    EXPECT_EQ(float_bits(unit.mag_cal[0]), float_bits(0.0f));
}

TEST(CalibrateInputs, MissingMagnetometerCalibrationZeroesBothVectors) {
    const mat3 cases[] = {
        mat3{},                                    // never loaded
        mat3{{0.0f, 1, 1, 1, 1, 1, 1, 1, 1}},      // only element 0 decides
        mat3{{-0.0f, 1, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const mat3& mag : cases) {
        unit_state unit = calibrated_unit(mag, identity_mat3());
        unit.mag_cal = vec3{{9, 9, 9}};
        unit.accel_cal = vec3{{9, 9, 9}};
        calibrate_inputs(unit, PHASE_RUNNING);
        EXPECT_TRUE(same_bits(vec3{}, unit.mag_cal));
        EXPECT_TRUE(same_bits(vec3{}, unit.accel_cal));
    }
}

TEST(CalibrateInputs, InitialisingPassSeedsTheBiasFromThisSample) {
    unit_state unit = calibrated_unit(identity_mat3(), identity_mat3());
    unit.volts[6] = 1.2345678f;  // gyro x
    unit.volts[5] = -0.3f;       // gyro y
    unit.gyro_bias = vec3{{0.9f, 0.9f, 0.9f}};
    unit.gyro_scale = vec3{{100.0f, 100.0f, 100.0f}};
    unit.bias_window_pos = 17;
    unit.bias_sum[2] = 5.0f;
    unit.bias_window_z[3] = 5.0f;
    calibrate_inputs(unit, PHASE_INITIALISING);

    EXPECT_TRUE(same_bits(vec3{{1.2345678f, -0.3f, 0.0f}}, unit.gyro_bias));
    for (int i = 0; i < BIAS_WINDOW; ++i) {
        ASSERT_EQ(unit.bias_window_x[i], 1.2345678f);
        ASSERT_EQ(unit.bias_window_y[i], -0.3f);
        ASSERT_EQ(unit.bias_window_z[i], 0.0f);
    }
    EXPECT_EQ(unit.bias_window_pos, 0);
    const float sums[3] = {float(double(1.2345678f) * 30), float(double(-0.3f) * 30), 0.0f};
    EXPECT_TRUE(same_floats(sums, unit.bias_sum, 3));
    EXPECT_TRUE(same_bits(vec3{}, unit.rate));
}

TEST(CalibrateInputs, RunningPassKeepsTheBiasAndItsWindows) {
    unit_state unit = calibrated_unit(identity_mat3(), identity_mat3());
    unit.gyro_bias = vec3{{0.5f, 0.25f, 0.0f}};
    unit.bias_window_pos = 17;
    const auto before = bytes_of(unit.bias_window_x);
    calibrate_inputs(unit, PHASE_RUNNING);
    EXPECT_TRUE(same_bits(vec3{{0.5f, 0.25f, 0.0f}}, unit.gyro_bias));
    EXPECT_EQ(unit.bias_window_pos, 17);
    EXPECT_EQ(bytes_of(unit.bias_window_x), before);
}

struct rate_case {
    const char* name;
    std::uint8_t flags;
    float gyro_x_volts;
    float gyro_y_volts;
    float rate_x;
    float rate_y;
};

TEST(CalibrateInputs, RatesFollowTheGyroFlagsAndTheDeadBand) {
    // Bias 0 and scale 1: the rate is the channel value.
    const float threshold_above = float(0.034906584444444444);  // the nearest float lies above
    const float threshold_below = std::nextafter(threshold_above, 0.0f);
    const rate_case cases[] = {
        {"both gyros", 0x13, 0.5f, -0.25f, 0.5f, -0.25f},
        {"x only", 0x11, 0.5f, -0.25f, 0.5f, 0.0f},
        {"y only", 0x12, 0.5f, -0.25f, 0.0f, -0.25f},
        {"neither", 0x10, 0.5f, -0.25f, 0.0f, 0.0f},
        {"dead band 0.03", 0x03, 0.03f, -0.03f, 0.0f, 0.0f},
        {"dead band 0.035 passes", 0x03, 0.035f, -0.035f, 0.035f, -0.035f},
        {"dead band edge", 0x03, threshold_above, -threshold_below, threshold_above, 0.0f},
        {"no hold: small rates pass", 0x13, 0.01f, -0.01f, 0.01f, -0.01f},
    };
    for (const rate_case& c : cases) {
        SCOPED_TRACE(c.name);
        unit_state unit = calibrated_unit(identity_mat3(), identity_mat3());
        unit.config.flags = c.flags;
        unit.gyro_scale = vec3{{1.0f, 1.0f, 1.0f}};
        unit.volts[6] = c.gyro_x_volts;
        unit.volts[5] = c.gyro_y_volts;
        unit.rate = vec3{{7, 7, 7}};
        calibrate_inputs(unit, PHASE_RUNNING);
        EXPECT_TRUE(same_bits(vec3{{c.rate_x, c.rate_y, 0.0f}}, unit.rate));
    }
}

TEST(CalibrateInputs, RateIsFormedInDoubleAndRoundedOnce) {
    // 3 - 2^-30 rounds to 3 as a float; 3 * scale is a tie that rounds up,
    // the true product just below it rounds down.
    unit_state unit = calibrated_unit(identity_mat3(), identity_mat3());
    unit.volts[6] = 3.0f;
    unit.gyro_bias = vec3{{std::ldexp(1.0f, -30), 0.0f, 0.0f}};
    unit.gyro_scale = vec3{{1.0812040567398071f, 1.0f, 1.0f}};
    calibrate_inputs(unit, PHASE_RUNNING);
    EXPECT_EQ(float_bits(unit.rate[0]), float_bits(3.243612051010132f));
}

}  // namespace
}  // namespace tavrix::test
