// The Kalman estimator's C API through its shared library: argument checks,
// a calibration record of NaN or infinite values, and the restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "sim/calibration_model.hpp"
#include "sim/record_encoding.hpp"
#include "sim/sensor_model.hpp"
#include "tavrix_kalman.h"

namespace {

using namespace tavrix;

// The format is passed to the calibration, the record encoder and the quantiser alike, so every
// calibration and record in this file use the same one.
constexpr int FORMAT = 0;

// A simulated unit held still at one pose: each next() encodes the same pose's voltages with a
// counter that goes up by one and, being a byte, wraps from 255 back to 0.
struct unit_feed {
    sim::sensor_calibration calibration = sim::default_calibration(FORMAT);
    sim::pose pose = sim::pose_degrees(50, 15, -20);
    std::uint8_t counter = 0;

    sim::record_bytes next() {
        // The voltages come from this feed's own calibration and the default field model, so a
        // unit given this calibration should settle on the pose.
        const sim::channel_voltages volts = sim::pose_voltages(calibration, sim::field_model{}, pose);
        return sim::encode_record(FORMAT, counter++, sim::quantise_channels(FORMAT, volts));
    }
};

// Any quaternion component, angle, rate_x, either gyro bias or the uncertainty that is NaN or
// infinite fails the check.
bool finite_result(const tavrix_kalman_result& r) {
    for (float q : r.quaternion) {
        if (!std::isfinite(q)) return false;
    }
    return std::isfinite(r.azimuth) && std::isfinite(r.elevation) && std::isfinite(r.roll) && std::isfinite(r.rate_x) &&
           std::isfinite(r.gyro_bias_y) && std::isfinite(r.gyro_bias_z) && std::isfinite(r.uncertainty);
}

// Feeds `seconds` of records; answers how many results came back.
int feed(int unit, unit_feed& f, double seconds, tavrix_kalman_result& last) {
    int answers = 0;
    // Records come at 160 per second: 2.0 s gives 320 calls, 1.0 s gives 160, and 0.1 s gives 16
    // once int() truncates.
    for (int i = 0; i < int(seconds * 160); ++i) {
        const sim::record_bytes record = f.next();
        // The tests expect each answered call to return 1, so the sum counts answers; `last` keeps
        // the result of the final call.
        answers += tavrix_kalman_compute(unit, record.data(), &last);
    }
    return answers;
}

TEST(KalmanCApi, RefusesBadArguments) {
    unit_feed f;
    const sim::cal_bytes cal = sim::encode_calibration(f.calibration);
    const sim::record_bytes record = f.next();
    tavrix_kalman_result result{};
    // -1 and TAVRIX_KALMAN_MAX_UNITS lie just outside the unit numbers, and each of the three
    // calls returns 0 for them.
    for (int unit : {-1, TAVRIX_KALMAN_MAX_UNITS}) {
        EXPECT_EQ(tavrix_kalman_caldata(unit, cal.data()), 0);
        EXPECT_EQ(tavrix_kalman_compute(unit, record.data(), &result), 0);
        EXPECT_EQ(tavrix_kalman_reset(unit), 0);
    }
    EXPECT_EQ(tavrix_kalman_caldata(0, nullptr), 0);
    EXPECT_EQ(tavrix_kalman_compute(0, nullptr, &result), 0);
    EXPECT_EQ(tavrix_kalman_compute(0, record.data(), nullptr), 0);
    EXPECT_GT(tavrix_kalman_state_size(), 0);
    // The result layout is pinned at 48 bytes, so any change to tavrix_kalman_result's fields
    // shows up here.
    EXPECT_EQ(sizeof(tavrix_kalman_result), 48u);
}

TEST(KalmanCApi, WrongMarkerLoadsAnyway) {
    unit_feed f;
    // With this marker the calibration call returns 0, yet the unit still answers at least one of
    // the 16 records that follow.
    const sim::cal_bytes cal = sim::encode_calibration(f.calibration, 0x1234);
    EXPECT_EQ(tavrix_kalman_caldata(1, cal.data()), 0);
    tavrix_kalman_result result{};
    EXPECT_GT(feed(1, f, 0.1, result), 0);
}

struct bad_calibration_case {
    const char* name;
    void (*spoil)(sim::sensor_calibration& cal);
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

class KalmanCApiBadCalibration : public ::testing::TestWithParam<bad_calibration_case> {};

// A calibration record whose values cannot give a calibrated sample is
// refused at the calibration call with its own code; the unit keeps the
// calibration and the orientation it had.
TEST_P(KalmanCApiBadCalibration, IsRefusedAndTheUnitKeepsWhatItHad) {
    const bad_calibration_case& c = GetParam();
    unit_feed f;
    // Unit 2 gets a good calibration first and runs for two seconds, answering all 320 records, so
    // there is a settled state to keep.
    ASSERT_EQ(tavrix_kalman_caldata(2, sim::encode_calibration(f.calibration).data()), 1);
    tavrix_kalman_result result{};
    ASSERT_EQ(feed(2, f, 2.0, result), 320);

    sim::sensor_calibration bad = f.calibration;
    c.spoil(bad);
    // After the refusal, all 160 records of the next second must still be answered, finite and
    // unflagged, and must give the same pose as before.
    EXPECT_EQ(tavrix_kalman_caldata(2, sim::encode_calibration(bad).data()), TAVRIX_KALMAN_BAD_CALIBRATION);
    EXPECT_EQ(feed(2, f, 1.0, result), 160);
    ASSERT_TRUE(finite_result(result));
    EXPECT_FALSE(result.flags & (TAVRIX_KALMAN_INPUT_BAD | TAVRIX_KALMAN_RESTARTED));
    EXPECT_LT(result.uncertainty, 0.1f);
    // 57.29577951308232 degrees make one radian, so 50 degrees is about 0.8727 rad, and the
    // tolerance is 0.01 rad.
    EXPECT_NEAR(result.azimuth, 50 / 57.29577951308232, 0.01);
    EXPECT_NEAR(result.elevation, 15 / 57.29577951308232, 0.01);
    EXPECT_NEAR(result.roll, -20 / 57.29577951308232, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KalmanCApiBadCalibration,
    ::testing::Values(
        bad_calibration_case{"gyro_nan", [](sim::sensor_calibration& c) { c.gyro_scale[0] = c.gyro_scale[1] = NaN; }},
        bad_calibration_case{"gyro_inf", [](sim::sensor_calibration& c) { c.gyro_scale[1] = INF; }},
        bad_calibration_case{"gyro_zero_gain", [](sim::sensor_calibration& c) { c.gyro_scale[0] = 0.0f; }},
        bad_calibration_case{"gyro_zero_level_nan", [](sim::sensor_calibration& c) { c.gyro_offset[1] = NaN; }},
        bad_calibration_case{"mag_offset_nan", [](sim::sensor_calibration& c) { c.mag_offset[2] = NaN; }},
        bad_calibration_case{"accel_offset_nan", [](sim::sensor_calibration& c) { c.accel_offset[0] = NaN; }},
        bad_calibration_case{"mag_matrix_zero", [](sim::sensor_calibration& c) { c.mag_matrix = {}; }},
        bad_calibration_case{"accel_matrix_huge", [](sim::sensor_calibration& c) { c.accel_matrix[4] = 1e30f; }},
        bad_calibration_case{"all_inf",
                             [](sim::sensor_calibration& c) {
                                 // Negative infinity goes into both gyro gains and one element of
                                 // each matrix at once, not into a single value.
                                 c.gyro_scale[0] = c.gyro_scale[1] = -INF;
                                 c.mag_matrix[0] = c.accel_matrix[4] = -INF;
                             }}),
    [](const ::testing::TestParamInfo<bad_calibration_case>& info) { return std::string(info.param.name); });

// The magnetometer lag is the host's setting: it stays through calibrations
// and resets, and a value out of range changes nothing.
TEST(KalmanCApi, SettingsRoundTripAndRefuseOutOfRange) {
    unit_feed f;
    tavrix_kalman_config config{};
    // A unit that has not been set in this test reads a magnetometer lag of 0.
    ASSERT_EQ(tavrix_kalman_getconfig(1, &config), 1);
    EXPECT_EQ(config.mag_lag, 0);
    config.mag_lag = 2;
    ASSERT_EQ(tavrix_kalman_setconfig(1, &config), 1);
    ASSERT_EQ(tavrix_kalman_caldata(1, sim::encode_calibration(f.calibration).data()), 1);
    ASSERT_EQ(tavrix_kalman_reset(1), 1);
    // Each of -1, one past TAVRIX_KALMAN_MAX_MAG_LAG and 1 << 30 returns TAVRIX_KALMAN_BAD_CONFIG,
    // and the read-back below still finds 2.
    for (int refused : {-1, TAVRIX_KALMAN_MAX_MAG_LAG + 1, 1 << 30}) {
        // Aggregate initialisation puts the refused value into the first member, mag_lag.
        tavrix_kalman_config bad{refused};
        EXPECT_EQ(tavrix_kalman_setconfig(1, &bad), TAVRIX_KALMAN_BAD_CONFIG);
    }
    tavrix_kalman_config read{};
    ASSERT_EQ(tavrix_kalman_getconfig(1, &read), 1);
    EXPECT_EQ(read.mag_lag, 2);
    // A null config or an out-of-range unit returns 0, not TAVRIX_KALMAN_BAD_CONFIG.
    EXPECT_EQ(tavrix_kalman_setconfig(1, nullptr), 0);
    EXPECT_EQ(tavrix_kalman_getconfig(-1, &read), 0);
    EXPECT_EQ(tavrix_kalman_setconfig(TAVRIX_KALMAN_MAX_UNITS, &read), 0);
    config.mag_lag = 0;
    // Unit 1's lag goes back to the 0 it read at the start, so no other test sees the lag of 2.
    ASSERT_EQ(tavrix_kalman_setconfig(1, &config), 1);
}

TEST(KalmanCApi, ResetStartsAfresh) {
    unit_feed f;
    ASSERT_EQ(tavrix_kalman_caldata(3, sim::encode_calibration(f.calibration).data()), 1);
    tavrix_kalman_result result{};
    // After a second of records the flag is clear; only the first record after the reset carries
    // TAVRIX_KALMAN_RESTARTED.
    feed(3, f, 1.0, result);
    EXPECT_FALSE(result.flags & TAVRIX_KALMAN_RESTARTED);
    ASSERT_EQ(tavrix_kalman_reset(3), 1);
    const sim::record_bytes record = f.next();
    ASSERT_EQ(tavrix_kalman_compute(3, record.data(), &result), 1);
    EXPECT_TRUE(result.flags & TAVRIX_KALMAN_RESTARTED);
}

}  // namespace
