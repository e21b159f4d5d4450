// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/estimator_choice.hpp"

#include <cmath>

#include "kalman/estimator.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

// Wrapping the unit lets the header declare this type without defining it; the deleter below is
// defined where the type is complete.
struct kalman_session {
    kalman::estimator_unit unit;
};

void kalman_session_deleter::operator()(kalman_session* session) const { delete session; }

option_info estimator_option() {
    return {"estimator", "NAME",
            "classic (the library's six functions; the default) or kalman (the two-gyro\n"
            "                             Kalman estimator: field frame, takes only --output-mode)"};
}

std::optional<estimator_kind> estimator_from_args(const parsed_args& args, std::string& error) {
    const std::string name = args.value_or("estimator", "classic");
    if (name == "classic") {
        return estimator_kind::classic;
    }
    if (name == "kalman") {
        return estimator_kind::kalman;
    }
    error = "--estimator takes classic or kalman, not '" + name + "'";
    return std::nullopt;
}

// Only the unusable answer is refused; the new session is then freed by its pointer.
kalman_session_ptr start_kalman_session(const std::uint8_t* cal_record) {
    kalman_session_ptr session(new kalman_session{});
    if (kalman::load_calibration_record(session->unit, cal_record) == kalman::calibration_answer::unusable) {
        return nullptr;
    }
    return session;
}

long kalman_restarts(const kalman_session& session) { return session.unit.restarts; }

double kalman_uncertainty(const kalman_session& session) { return session.unit.last.uncertainty; }

// Copies the current settings and changes only mag_lag, so configure keeps every other setting.
void set_kalman_mag_lag(kalman_session& session, int mag_lag) {
    kalman::estimator_settings settings = session.unit.settings;
    settings.mag_lag = mag_lag;
    kalman::configure(session.unit, settings);
}

// With no estimate from process_record, out is left untouched.
int kalman_compute(kalman_session& session, const std::uint8_t* raw, std::uint8_t output_mode, decoded_result& out) {
    kalman::estimate e;
    if (!kalman::process_record(session.unit, raw, e)) {
        return TAVRIX_NO_RESULT;
    }
    out = kalman_orientation_fields(e.orientation, output_mode);
    return TAVRIX_OK;
}

// Angles come straight from sensor_to_field. For the matrix, the element at row, col takes r.m[3 *
// col + row], so m01 takes r.m[3]. q and -q are the same rotation, so the sign makes the scalar
// non-negative: (-0.6, 0.8, 0, 0) gives (0.6, 0.8, 0, 0).
decoded_result kalman_orientation_fields(const geometry::quaternion& sensor_to_field, std::uint8_t output_mode) {
    decoded_result out;
    if (output_mode == TAVRIX_OUTPUT_ANGLES) {
        out.count = 3;
        kalman::euler_angles(sensor_to_field, out.values[0], out.values[1], out.values[2]);
        return out;
    }
    // The classic outputs describe the field-to-sensor matrix, R transposed.
    const kalman::rotation r = kalman::rotation_of(sensor_to_field);
    if (output_mode == TAVRIX_OUTPUT_MATRIX) {
        out.count = 9;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                out.values[3 * row + col] = r.m[3 * col + row];
            }
        }
        return out;
    }
    // Its quaternion is the conjugate of ours, scalar first and not negative.
    const kalman::quaternion& q = sensor_to_field;
    const double sign = q.w < 0 ? -1.0 : 1.0;
    out.count = 4;
    out.values[0] = sign * q.w;
    out.values[1] = -sign * q.x;
    out.values[2] = -sign * q.y;
    out.values[3] = -sign * q.z;
    return out;
}

}  // namespace tavrix::tool
