// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The channel voltages of the sensor model, through the library's own
// calibration, give back the field, gravity and rates the model put in.
#include <gtest/gtest.h>

#include <memory>

#include "api/library.hpp"
#include "sim/record_encoding.hpp"
#include "sim/sensor_model.hpp"

namespace tavrix::sim {
namespace {

struct sensor_case {
    int format;
    pose at;  // degrees
    body_rates rates;
};

constexpr sensor_case CASES[] = {
    {0, {0, 0, 0}, {0.0, 1.5, -2.0}},
    {1, {0, 0, 0}, {0.0, -4.0, 3.0}},
    {0, {-150, 45, 120}, {0.0, 0.3, 0.7}},
    {1, {80, -70, 10}, {0.0, 2.2, -0.4}},
};

// 14-bit steps through matrices of gain near 1.
constexpr double VECTOR_TOLERANCE = 6e-4;
// Two steps (5 / 16384 V) at the largest gyro scale, 2.6 rad/s per volt.
constexpr double RATE_TOLERANCE = 2 * 5.0 / 16384.0 * 2.6;

TEST(SensorModel, LibraryCalibrationInvertsTheModel) {
    for (const sensor_case& c : CASES) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << ", pose (" << c.at.azimuth << ", "
                                          << c.at.elevation << ", " << c.at.roll << ")");
        const sensor_calibration cal = default_calibration(c.format);
        const pose at = pose_degrees(c.at.azimuth, c.at.elevation, c.at.roll);
        const sensor_vectors expected = sensor_vectors_at(field_model{}, at);
        auto lib = std::make_unique<library_state>();
        library_caldata(*lib, 0, encode_calibration(cal).data());
        std::uint8_t result[TAVRIX_RESULT_SIZE];

        // The 50th record, still, runs the first processing pass and takes
        // the gyro zero levels from its channels.
        for (unsigned i = 0; i < 50; ++i) {
            const channel_codes codes = quantise_channels(c.format, pose_voltages(cal, field_model{}, at));
            library_compute(*lib, 0, encode_record(c.format, static_cast<std::uint8_t>(i), codes).data(), result);
        }
        const unit_state& unit = lib->unit_table[0];
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(unit.calibrated.mag_cal[i], expected.magnetic[std::size_t(i)], VECTOR_TOLERANCE)
                << "magnetic " << i;
            EXPECT_NEAR(unit.calibrated.accel_cal[i], expected.gravity[std::size_t(i)], VECTOR_TOLERANCE)
                << "gravity " << i;
        }

        const channel_codes turning = quantise_channels(c.format, pose_voltages(cal, field_model{}, at, c.rates));
        library_compute(*lib, 0, encode_record(c.format, 50, turning).data(), result);
        EXPECT_NEAR(unit.calibrated.rate[0], c.rates.z, RATE_TOLERANCE) << "channel 6 carries the rate about z";
        EXPECT_NEAR(unit.calibrated.rate[1], c.rates.y, RATE_TOLERANCE) << "channel 5 carries the rate about y";
    }
}

TEST(SensorModel, GravityIsUpAndTheFieldDipsBelowTheHorizontal) {
    const sensor_vectors level = sensor_vectors_at(field_model{}, {});
    EXPECT_NEAR(level.gravity[2], 1.0, 1e-12);
    EXPECT_NEAR(level.magnetic[0], 0.5, 1e-12);  // cos 60
    EXPECT_NEAR(level.magnetic[1], 0.0, 1e-12);
    EXPECT_NEAR(level.magnetic[2], -0.8660254037844386, 1e-12);
}

}  // namespace
}  // namespace tavrix::sim
