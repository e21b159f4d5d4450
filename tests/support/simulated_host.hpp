// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A host program around one unit of a fresh library, fed with the
// simulator's records, and the orientation its result records carry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "api/library.hpp"
#include "sim/simulator.hpp"

namespace tavrix::test {

using host_result = std::array<std::uint8_t, TAVRIX_RESULT_SIZE>;

struct simulated_host {
    std::unique_ptr<library_state> lib = std::make_unique<library_state>();
    int unit = 0;
    // The simulated unit behind feed_pose(): its record format, calibration
    // and running sample number.
    int format = 0;
    sim::sensor_calibration cal = sim::default_calibration(0);
    unsigned sample = 0;
};

int load_calibration(simulated_host& host, const sim::cal_bytes& cal);
// Writes every flag, the gyro flags included.
int configure(simulated_host& host, std::uint8_t flags, std::uint8_t output_mode, std::uint8_t smoothing_level = 10);
// The result of the record, or nothing while the unit is starting up.
std::optional<host_result> feed(simulated_host& host, const sim::record_bytes& record);

// Feeds the host's unit at `orientation`, turning at `rates`, noiseless.
std::optional<host_result> feed_pose(simulated_host& host, const sim::pose& orientation,
                                     const sim::body_rates& rates = {});

// Loads the calibration of the host's format, writes the configuration and
// holds the unit at `orientation` until its first result, which it returns.
host_result start_at(simulated_host& host, const sim::pose& orientation, std::uint8_t flags, std::uint8_t output_mode);

// The record of a noiseless unit of `cal` at `orientation`.
sim::record_bytes pose_record(const sim::sensor_calibration& cal, int format, std::uint8_t counter,
                              const sim::pose& orientation, const sim::body_rates& rates = {});

// What a result record says, in each of the six forms.
struct result_form {
    std::uint8_t output_mode;
    bool float_output;
};
void PrintTo(const result_form& form, std::ostream* os);

// The orientation matrix (reference to sensor axes) a result carries.
sim::matrix3 result_orientation(const host_result& result, result_form form);
// The angles of an TAVRIX_OUTPUT_ANGLES result, radians.
sim::pose result_angles(const host_result& result, bool float_output);

}  // namespace tavrix::test
