// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The estimator a replay runs records through: the classic chain (the
// library's six functions) or the two-gyro Kalman estimator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/cli_args.hpp"
#include "formats/result_fields.hpp"

namespace tavrix::geometry {
struct quaternion;
}

namespace tavrix::tool {

enum class estimator_kind { classic, kalman };

// --estimator classic|kalman.
option_info estimator_option();
// The choice the options make (classic when none); nothing with `error` set
// for an unknown name.
std::optional<estimator_kind> estimator_from_args(const parsed_args& args, std::string& error);

// A Kalman estimator unit fed record by record; it answers in the field frame
// and takes only the output mode of the configuration.
struct kalman_session;
struct kalman_session_deleter {
    void operator()(kalman_session* session) const;
};
using kalman_session_ptr = std::unique_ptr<kalman_session, kalman_session_deleter>;

// Nothing when the estimator refuses the calibration record's values.
kalman_session_ptr start_kalman_session(const std::uint8_t* cal_record);
// How often the running filter started again since the calibration.
long kalman_restarts(const kalman_session& session);
// The 1-sigma total error of the last result, radians.
double kalman_uncertainty(const kalman_session& session);
// The magnetometer's lag behind the gyros, in records (0..4).
void set_kalman_mag_lag(kalman_session& session, int mag_lag);
// One raw record: 1 with `out` holding the result in the output mode's form
// (angles in radians, the field-to-sensor matrix, or its quaternion), else 0.
int kalman_compute(kalman_session& session, const std::uint8_t* raw, std::uint8_t output_mode, decoded_result& out);
// An estimator's orientation (sensor to field) in the output mode's form.
decoded_result kalman_orientation_fields(const geometry::quaternion& sensor_to_field, std::uint8_t output_mode);

}  // namespace tavrix::tool
