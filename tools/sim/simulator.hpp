// The simulated sensor unit: a motion profile turned into a raw record
// stream, its calibration record and the ground truth of every record.
//
// simulate_recording() holds a whole recording in memory; for long runs,
// start_simulation() and next_record() produce one record at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "records/record_clock.hpp"
#include "sim/calibration_model.hpp"
#include "sim/prng.hpp"
#include "sim/profiles.hpp"
#include "sim/record_encoding.hpp"
#include "sim/sensor_model.hpp"
#include "sim/stream_faults.hpp"

namespace tavrix::sim {

constexpr double SAMPLE_RATE_HZ = RECORDS_PER_SECOND;

struct simulation_settings {
    profile_id profile = profile_id::still;
    double seconds = 0;  // 0: one pass of the profile
    int format = 0;      // raw record format, 0 or 1
    std::uint64_t seed = 1;
    double noise_volts = 0;       // standard deviation of the white noise on every channel
    double gyro_bias_volts = 0;   // gyro zero-rate levels away from the calibration record
    double gyro_drift_volts = 0;  // standard deviation of their slow wander (one-minute correlation)
    stream_fault_rates faults;
    field_model field;
};

// One row per record written to the stream.
struct truth_row {
    std::uint64_t index = 0;  // position of the record in the stream
    double time_s = 0;        // device sample number / 160
    double azimuth_deg = 0;   // the true orientation, library convention
    double elevation_deg = 0;
    double roll_deg = 0;
    bool moving = false;
};

struct stream_record {
    record_bytes bytes;
    truth_row truth;
};

struct recording {
    cal_bytes calibration;
    std::vector<record_bytes> records;
    std::vector<truth_row> truth;
};

// The whole state of a running simulation; advance it with next_record().
struct simulation_stream {
    simulation_settings settings;
    sensor_calibration calibration;
    cal_bytes calibration_record;
    prng noise;
    prng faults;
    std::uint64_t sample_count = 0;  // device samples in the run
    std::uint64_t next_sample = 0;
    std::uint64_t next_index = 0;
    double drift_x = 0;
    double drift_y = 0;
    bool repeat_pending = false;
    stream_record pending;
};

// A unit as it comes: channel noise of about two steps, gyros off their
// calibrated zero by 20 mV and wandering by a few mV.
simulation_settings typical_settings(profile_id profile);

// Device samples in a run of these settings (160 per second).
std::uint64_t run_sample_count(const simulation_settings& settings);

simulation_stream start_simulation(const simulation_settings& settings);
// Fills `out` with the next record of the stream; false when the run is over.
bool next_record(simulation_stream& stream, stream_record& out);

recording simulate_recording(const simulation_settings& settings);

}  // namespace tavrix::sim
