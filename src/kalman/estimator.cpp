#include "kalman/estimator.hpp"

#include <algorithm>
#include <cmath>

#include "records/record_clock.hpp"

namespace tavrix::kalman {

namespace {

constexpr vector3 UP = {0.0, 0.0, 1.0};
constexpr double HALF_TURN = 3.141592653589793;

// A direction sample the filter can use: every component finite and a length
// that is finite and not zero.
bool usable_vector(const double v[3]) {
    if (!(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))) {
        return false;
    }
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::isfinite(length) && length > 0.0;
}

vector3 to_vector(const double v[3]) { return {v[0], v[1], v[2]}; }

// The orientation that puts `accel` up and the horizontal part of `mag`
// along field x; false when the two give no frame.
bool direct_solution(const vector3& accel, const vector3& mag, quaternion& out) {
    const double a = norm(accel);
    const double m = norm(mag);
    if (!(a > 0.0) || !(m > 0.0)) {
        return false;
    }
    const vector3 up = (1.0 / a) * accel;
    const vector3 horizontal = mag - dot(mag, up) * up;
    const double h = norm(horizontal);
    if (!(h > 1e-6 * m)) {
        return false;
    }
    const vector3 north = (1.0 / h) * horizontal;
    const vector3 west = cross(up, north);
    // The rows of R are the field axes in sensor coordinates.
    out = quaternion_of({{north.x, north.y, north.z, west.x, west.y, west.z, up.x, up.y, up.z}});
    return true;
}

// The magnetic field's angle below the horizontal, given the sensor's up.
double dip_of(const vector3& mag_unit, const vector3& up_in_sensor) {
    return std::asin(std::clamp(-dot(mag_unit, up_in_sensor), -1.0, 1.0));
}

void push_history(orientation_history& h, const quaternion& q) {
    for (int i = MAX_MAG_LAG; i > 0; --i) {
        h.past[i] = h.past[i - 1];
    }
    h.past[0] = q;
    h.count = std::min(h.count + 1, MAX_MAG_LAG + 1);
}

void start_running(estimator_unit& unit, const quaternion& q, const vector3& accel, const vector3& mag,
                   const filter_tuning& tuning) {
    start_filter(unit.filter, q, tuning);
    const vector3 up = apply_transposed(rotation_of(q), UP);
    const double m = norm(mag);
    const double dip = dip_of((1.0 / m) * mag, up);
    unit.field = {dip, m, {std::cos(dip), 0.0, -std::sin(dip)}, 0.0, 1};
    unit.accel = {std::fabs(norm(accel) - 1.0), 0.0, 0.0, {0.0, 0.0, 0.0}, false};
    unit.history.count = 0;
    push_history(unit.history, q);
    unit.running = true;
}

void update_gravity(estimator_unit& unit, const vector3& accel, double dt, const filter_tuning& tuning,
                    std::uint32_t& flags) {
    acceleration_watch& w = unit.accel;
    const double length = norm(accel);
    const double deviation = std::fabs(length - 1.0);
    if (dt != w.decay_dt) {
        w.decay_dt = dt;
        w.decay = std::exp(-dt / tuning.gravity_hold_seconds);
    }
    w.held_deviation = std::max(deviation, w.held_deviation * w.decay);

    const rotation r = rotation_of(unit.filter.orientation);
    const vector3 predicted_up = apply_transposed(r, UP);
    if (w.held_deviation < tuning.gravity_skip_g && length > 0.0) {
        const double sigma = tuning.gravity_noise + tuning.gravity_noise_per_g * w.held_deviation;
        update_direction(unit.filter, (1.0 / length) * accel, predicted_up, sigma);
        flags |= GRAVITY_USED;
    }

    // Slow gravity: motion averages out of the field-frame acceleration.
    const rotation now = rotation_of(unit.filter.orientation);
    const vector3 field_accel = apply(now, accel);
    if (!w.slow_started) {
        w.slow_field_accel = field_accel;
        w.slow_started = true;
        return;
    }
    const double alpha = dt / (tuning.slow_gravity_seconds + dt);
    w.slow_field_accel = w.slow_field_accel + alpha * (field_accel - w.slow_field_accel);
    const double slow_length = norm(w.slow_field_accel);
    if (std::fabs(slow_length - 1.0) < tuning.slow_gravity_skip_g) {
        const vector3 measured = apply_transposed(now, (1.0 / slow_length) * w.slow_field_accel);
        update_direction(unit.filter, measured, apply_transposed(now, UP), tuning.slow_gravity_noise);
    }
}

void update_magnetic(estimator_unit& unit, const vector3& mag, double dt, const filter_tuning& tuning,
                     std::uint32_t& flags) {
    const double strength = norm(mag);
    if (!(strength > 0.0)) {
        return;
    }
    const vector3 unit_mag = (1.0 / strength) * mag;
    const rotation now = rotation_of(unit.filter.orientation);
    reference_field& ref = unit.field;
    const bool settling = ref.elapsed < tuning.reference_seconds;
    const bool quiet = unit.accel.held_deviation < tuning.dip_quiet_g;
    const double dip = settling || quiet ? dip_of(unit_mag, apply_transposed(now, UP)) : 0.0;
    if (settling) {
        ref.samples += 1;
        ref.dip += (dip - ref.dip) / ref.samples;
        ref.strength += (strength - ref.strength) / ref.samples;
        ref.direction = {std::cos(ref.dip), 0.0, -std::sin(ref.dip)};
        ref.elapsed += dt;
    }
    // The dip is measured against the filter's own up. In hard motion that up
    // may be the thing in error, and a dip test would then shut out the one
    // direction that can mend it: the dip counts only while the unit is quiet.
    double deviation = std::fabs(strength / ref.strength - 1.0);
    if (quiet) {
        deviation = std::max(deviation, std::fabs(dip - ref.dip));
    }
    if (!(deviation < tuning.mag_skip_deviation)) {
        return;
    }
    // The magnetometer sampled the field as the unit stood `lag` samples ago:
    // carry its reading over to the present orientation.
    const int lag = std::min(tuning.mag_lag_samples, unit.history.count - 1);
    const rotation then = rotation_of(unit.history.past[std::max(lag, 0)]);
    const vector3 measured = apply_transposed(now, apply(then, unit_mag));
    const double sigma = tuning.mag_noise + tuning.mag_noise_per_deviation * deviation;
    update_direction(unit.filter, measured, apply_transposed(now, ref.direction), sigma, tuning.mag_gate);
    flags |= MAG_USED;
}

void fill_estimate(const estimator_unit& unit, std::uint32_t flags, const filter_tuning& tuning, estimate& out) {
    const filter_state& f = unit.filter;
    out.orientation = f.orientation;
    euler_angles(f.orientation, out.azimuth, out.elevation, out.roll);
    out.rate_x = f.rate_x;
    out.bias_y = f.bias_y;
    out.bias_z = f.bias_z;
    out.uncertainty = std::min(attitude_uncertainty(f), HALF_TURN);
    out.flags = flags | (unit.field.elapsed >= tuning.reference_seconds ? REFERENCE_FIXED : 0u);
}

}  // namespace

void euler_angles(const quaternion& sensor_to_field, double& azimuth, double& elevation, double& roll) {
    // The field-to-sensor matrix M = R^T is Rx(roll) Ry(elevation) Rz(azimuth):
    // M01 = R10, M00 = R00, M02 = R20, M12 = R21, M22 = R22.
    const rotation r = rotation_of(sensor_to_field);
    azimuth = std::atan2(r.m[3], r.m[0]);
    elevation = std::asin(std::clamp(-r.m[6], -1.0, 1.0));
    roll = std::atan2(r.m[7], r.m[8]);
}

bool load_calibration_record(estimator_unit& unit, const std::uint8_t* cal_record) {
    const bool valid = load_front_end(unit.input, cal_record);
    restart(unit);
    return valid;
}

void restart(estimator_unit& unit) {
    restart_front_end(unit.input);
    unit.running = false;
    unit.answered = false;
    unit.last = estimate{};
    unit.history.count = 0;
}

bool process_record(estimator_unit& unit, const std::uint8_t* raw, estimate& out, const filter_tuning& tuning) {
    sensor_sample sample;
    if (!read_sample(unit.input, raw, sample)) {
        // No new sample: the last answer stands.
        if (!unit.running) {
            return false;
        }
        out = unit.last;
        return true;
    }
    return process_sample(unit, sample, out, tuning);
}

bool process_sample(estimator_unit& unit, const sensor_sample& sample, estimate& out, const filter_tuning& tuning) {
    const bool gyro_ok = std::isfinite(sample.rate_y) && std::isfinite(sample.rate_z);
    const bool accel_ok = usable_vector(sample.accel);
    const bool mag_ok = usable_vector(sample.mag);
    const double dt = std::isfinite(sample.dt) && sample.dt > 0.0 ? sample.dt : 1.0 / RECORDS_PER_SECOND;
    std::uint32_t flags = (gyro_ok && accel_ok && mag_ok) ? 0u : INPUT_BAD;
    const vector3 accel = accel_ok ? to_vector(sample.accel) : vector3{};
    const vector3 mag = mag_ok ? to_vector(sample.mag) : vector3{};

    if (!unit.running) {
        quaternion q;
        if (!(accel_ok && mag_ok && direct_solution(accel, mag, q))) {
            if (unit.answered) {
                // It ran before: the last orientation, with the widest doubt.
                out = unit.last;
                out.uncertainty = HALF_TURN;
                out.flags = flags | INPUT_BAD;
                return true;
            }
            return false;
        }
        start_running(unit, q, accel, mag, tuning);
        flags |= RESTARTED;
    } else {
        if (gyro_ok) {
            propagate(unit.filter, sample.rate_y, sample.rate_z, dt, tuning);
        } else {
            propagate_blind(unit.filter, dt, tuning);
        }
        push_history(unit.history, unit.filter.orientation);
        if (accel_ok) {
            update_gravity(unit, accel, dt, tuning, flags);
        }
        if (mag_ok) {
            update_magnetic(unit, mag, dt, tuning, flags);
        }
    }

    if (!is_finite(unit.filter)) {
        // Never keep a state that is not a number: start again from the next
        // good sample and say that nothing is known meanwhile.
        unit.running = false;
        if (!unit.answered) {
            return false;
        }
        out = unit.last;
        out.uncertainty = HALF_TURN;
        out.flags = flags | INPUT_BAD;
        unit.last = out;
        return true;
    }
    fill_estimate(unit, flags, tuning, out);
    unit.last = out;
    unit.answered = true;
    return true;
}

}  // namespace tavrix::kalman
