// The host's 20-byte raw record and what decoding makes of it: the eight
// channel voltages, the device's sample counter and the fault bits. Needs no
// unit record, so any estimator can decode with it.
#pragma once

#include <cstdint>

#include "tavrixalg.h"

namespace tavrix {

struct raw_record {
    std::uint8_t bytes[TAVRIX_RAW_RECORD_SIZE];
};
static_assert(sizeof(raw_record) == 20);

// The eight channels in record order: the one map from channel to sensor
// axis and to the names the configuration uses. The accelerometer's y comes
// before its x.
//
// The two gyros keep the configuration's names: GYRO_X is the gyro that
// FLAG_GYRO_X switches and that calibration slot 0 scales, GYRO_Y the one of
// FLAG_GYRO_Y and slot 1. Physically, GYRO_X (channel 6) turns about the
// sensor's z axis and GYRO_Y (channel 5) about its y axis, which is how the
// Kalman estimator and the simulator name them (rate_z, rate_y). Both are
// right: the configuration's names are part of the host format and stay;
// the axes are what the geometry needs. The constants below say which.
enum channel : int {
    CHANNEL_MAG_X = 0,
    CHANNEL_MAG_Y = 1,
    CHANNEL_MAG_Z = 2,
    CHANNEL_ACCEL_Y = 3,
    CHANNEL_ACCEL_X = 4,
    CHANNEL_GYRO_Y = 5,
    CHANNEL_GYRO_X = 6,
    CHANNEL_ACCEL_Z = 7,
    CHANNEL_COUNT = 8,
};

// The sensor axis (0 x, 1 y, 2 z) each gyro channel turns about.
constexpr int GYRO_X_SENSOR_AXIS = 2;
constexpr int GYRO_Y_SENSOR_AXIS = 1;

// The latest decoded record. A record of an unknown format decodes nothing,
// so every field keeps the last decoded record's value.
struct decoded_sample {
    std::uint8_t sample_counter;
    std::uint8_t channel_faults;
    // Element i is channel i.
    float volts[CHANNEL_COUNT];
    // 256 for format 0, 128 for format 1; 0 until a record of either is decoded.
    std::int32_t counter_modulus;
};

// The sample counter a record carries, read from its bytes alone.
struct record_counter {
    bool known;  // false for a record of an unknown format
    std::uint8_t sample_counter;
    std::int32_t counter_modulus;
};
record_counter read_record_counter(const raw_record& raw);

// Decodes `raw` into `sample`. Answers false for a record with a fault on
// channels 0..6. A record of an unknown format decodes nothing and is good.
bool decode_raw_record(const raw_record& raw, decoded_sample& sample);

// The voltage of a 14-bit channel value n: n in the top 14 bits of a 16-bit
// word, read signed or unsigned, times 5 / 65536.
float channel_volts(unsigned n, bool is_signed);

}  // namespace tavrix
