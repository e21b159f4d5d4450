// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Calibrated field vectors and gyro rates with their configuration and dead
// band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "conditioning/calibration.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// One calibration step's inputs: a sample whose field channels read
// (0.25, -0.5, 0.75) V magnetic and (1, 0.5, 0.25) V acceleration in axis
// order, gyros at 0 V, bias 0, every flag set.
struct calibration_inputs {
    decoded_sample sample{};
    sensor_calibration calibration{};
    vec3 gyro_bias{};
    std::uint8_t flags = 0x1F;

    calibration_inputs(const mat3& mag_matrix, const mat3& accel_matrix) {
        calibration.mag_matrix = mag_matrix;
        calibration.accel_matrix = accel_matrix;
        sample.volts[CHANNEL_MAG_X] = 0.25f;
        sample.volts[CHANNEL_MAG_Y] = -0.5f;
        sample.volts[CHANNEL_MAG_Z] = 0.75f;
        sample.volts[CHANNEL_ACCEL_X] = 1.0f;
        sample.volts[CHANNEL_ACCEL_Y] = 0.5f;
        sample.volts[CHANNEL_ACCEL_Z] = 0.25f;
    }

    calibrated_inputs run() const {
        calibrated_inputs out{{{9, 9, 9}}, {{9, 9, 9}}, {{7, 7, 7}}};
        calibrate_inputs(sample, calibration, gyro_bias, flags, out);
        return out;
    }
};

TEST(CalibrateInputs, IdentityCalibrationPassesTheChannelsInAxisOrder) {
    const calibrated_inputs out = calibration_inputs(identity_mat3(), identity_mat3()).run();
    EXPECT_TRUE(same_bits(vec3{{0.25f, -0.5f, 0.75f}}, out.mag_cal));
    EXPECT_TRUE(same_bits(vec3{{1.0f, 0.5f, 0.25f}}, out.accel_cal));
}

TEST(CalibrateInputs, OffsetsThenMatrixRowsTimesTheVector) {
    calibration_inputs in(mat3{{1, 0, 0, 0, 2, 0, 1, 1, 1}}, mat3{{1, 2, 3, 4, 5, 6, 7, 8, 10}});
    in.calibration.mag_offset = vec3{{0.25f, 0.5f, -0.25f}};
    in.calibration.accel_offset = vec3{{0.5f, 0.25f, 0.125f}};
    const calibrated_inputs out = in.run();
    // d = (0, -1, 1); e = (0.5, 0.25, 0.125).
    EXPECT_TRUE(same_bits(vec3{{0.0f, -2.0f, 0.0f}}, out.mag_cal));
    EXPECT_TRUE(same_bits(vec3{{1.375f, 4.0f, 6.75f}}, out.accel_cal));
}

TEST(CalibrateInputs, OffsetDifferencesAreRoundedBeforeTheProduct) {
    // 1 - 2^-30 is 1 as a float: the row (1, -1, 0) then cancels exactly,
    // where an unrounded difference would leave -2^-30.
    calibration_inputs in(mat3{{1, -1, 0, 0, 1, 0, 0, 0, 1}}, identity_mat3());
    in.sample.volts[CHANNEL_MAG_X] = 1.0f;
    in.sample.volts[CHANNEL_MAG_Y] = 1.0f;
    in.calibration.mag_offset = vec3{{std::ldexp(1.0f, -30), 0.0f, 0.0f}};
    EXPECT_EQ(float_bits(in.run().mag_cal[0]), float_bits(0.0f));
}

TEST(CalibrateInputs, MissingMagnetometerCalibrationZeroesBothVectors) {
    const mat3 cases[] = {
        mat3{},                                // never loaded
        mat3{{0.0f, 1, 1, 1, 1, 1, 1, 1, 1}},  // only element 0 decides
        mat3{{-0.0f, 1, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const mat3& mag : cases) {
        const calibrated_inputs out = calibration_inputs(mag, identity_mat3()).run();
        EXPECT_TRUE(same_bits(vec3{}, out.mag_cal));
        EXPECT_TRUE(same_bits(vec3{}, out.accel_cal));
    }
}

struct gyro_rate_case {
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
    const gyro_rate_case cases[] = {
        {"both gyros", 0x13, 0.5f, -0.25f, 0.5f, -0.25f},
        {"x only", 0x11, 0.5f, -0.25f, 0.5f, 0.0f},
        {"y only", 0x12, 0.5f, -0.25f, 0.0f, -0.25f},
        {"neither", 0x10, 0.5f, -0.25f, 0.0f, 0.0f},
        {"dead band 0.03", 0x03, 0.03f, -0.03f, 0.0f, 0.0f},
        {"dead band 0.035 passes", 0x03, 0.035f, -0.035f, 0.035f, -0.035f},
        {"dead band edge", 0x03, threshold_above, -threshold_below, threshold_above, 0.0f},
        {"no hold: small rates pass", 0x13, 0.01f, -0.01f, 0.01f, -0.01f},
    };
    for (const gyro_rate_case& c : cases) {
        SCOPED_TRACE(c.name);
        calibration_inputs in(identity_mat3(), identity_mat3());
        in.flags = c.flags;
        in.calibration.gyro_scale = vec3{{1.0f, 1.0f, 1.0f}};
        in.sample.volts[CHANNEL_GYRO_X] = c.gyro_x_volts;
        in.sample.volts[CHANNEL_GYRO_Y] = c.gyro_y_volts;
        EXPECT_TRUE(same_bits(vec3{{c.rate_x, c.rate_y, 0.0f}}, in.run().rate));
    }
}

TEST(CalibrateInputs, RateIsFormedInDoubleAndRoundedOnce) {
    // 3 - 2^-30 rounds to 3 as a float; 3 * scale is a tie that rounds up,
    // the true product just below it rounds down.
    calibration_inputs in(identity_mat3(), identity_mat3());
    in.sample.volts[CHANNEL_GYRO_X] = 3.0f;
    in.gyro_bias = vec3{{std::ldexp(1.0f, -30), 0.0f, 0.0f}};
    in.calibration.gyro_scale = vec3{{1.0812040567398071f, 1.0f, 1.0f}};
    EXPECT_EQ(float_bits(in.run().rate[0]), float_bits(3.243612051010132f));
}

}  // namespace
}  // namespace tavrix::test
