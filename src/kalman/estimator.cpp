// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "kalman/estimator.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/angle_units.hpp"
#include "records/record_clock.hpp"

namespace tavrix::kalman {

namespace {

constexpr vector3 UP = {0.0, 0.0, 1.0};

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

// The history follows a correction of the present orientation. A correction
// mends the estimate of where the unit stands, not its motion: the stored
// orientations were wrong by the same turn in field axes, and left as they
// were, the magnetometer's update would read the turn between "then" and
// "now" as motion the unit made, and turn the heading by it. Left-multiplied
// in field axes, the correction keeps the turns the gyros measured between
// the stored orientations and the present one. A stored orientation takes
// at most MAX_MAG_LAG + 1 such turns before it leaves the history, too few
// for rounding to move it off unit length: none is normalised again.
void carry_correction(orientation_history& h, const quaternion& before, const quaternion& after) {
    const quaternion turn = multiply(after, {before.w, -before.x, -before.y, -before.z});
    for (int i = 0; i < h.count; ++i) {
        h.past[i] = multiply(turn, h.past[i]);
    }
}

void start_running(estimator_unit& unit, const quaternion& q, const vector3& accel, const vector3& mag,
                   const filter_tuning& tuning) {
    start_filter(unit.filter, q, tuning);
    const vector3 up = apply_transposed(rotation_of(q), UP);
    const double m = norm(mag);
    const double dip = dip_of((1.0 / m) * mag, up);
    unit.field = {dip, m, {std::cos(dip), 0.0, -std::sin(dip)}, 0.0, 1, 0.0, 0.0, 0.0, 0.0, false};
    forget_magnet(unit.magnet);
    unit.accel = {std::fabs(norm(accel) - 1.0), 0.0, 0.0, {0.0, 0.0, 0.0}, false};
    unit.history.count = 0;
    push_history(unit.history, q);
    unit.running = true;
    unit.confirmed = false;
    unit.field_agreed = false;
    unit.lost_seconds = 0.0;
    unit.heading_lost_seconds = 0.0;
    unit.heading_reversed_seconds = 0.0;
}

// A running filter that went wrong starts again from the sample's own
// directions. It keeps the gyro biases it learned and, when it had settled
// one, the reference field, which a disturbance at this moment must not set.
void start_again(estimator_unit& unit, const quaternion& q, const vector3& accel, const vector3& mag,
                 const filter_tuning& tuning) {
    const filter_state before = unit.filter;
    const reference_field field = unit.field;
    // The window holds raw readings in sensor axes: a new orientation leaves
    // a magnet's offset as it was.
    const riding_magnet magnet = unit.magnet;
    start_running(unit, q, accel, mag, tuning);
    unit.magnet = magnet;
    if (std::isfinite(before.bias_y) && std::isfinite(before.bias_z)) {
        unit.filter.bias_y = before.bias_y;
        unit.filter.bias_z = before.bias_z;
        bound_state(unit.filter, tuning);
    }
    if (field.elapsed >= tuning.reference_seconds && std::isfinite(field.strength) && field.strength > 0.0) {
        unit.field = field;
        unit.field.off_seconds = 0.0;
        unit.field.unused_seconds = 0.0;
        unit.field.off_stretch = 0.0;
        unit.field.back_seconds = 0.0;
    }
    unit.restarts += 1;
}

// The orientation a start may take from this sample: none from one whose
// acceleration is far from gravity (hard motion, or noise on the line).
bool start_solution(bool accel_ok, bool mag_ok, const vector3& accel, const vector3& mag, const filter_tuning& tuning,
                    quaternion& out) {
    const bool calm = accel_ok && std::fabs(norm(accel) - 1.0) < tuning.start_accel_g;
    return calm && mag_ok && direct_solution(accel, mag, out);
}

// Whether an update found the filter far off: outside its own uncertainty,
// or with a doubt (DOUBT, rad, before the update) past what its small-angle
// updates can mend, where the innovation's size says nothing.
bool looks_lost(const direction_update& u, double doubt, const filter_tuning& tuning) {
    return u.cosine < std::cos(tuning.lost_angle) && (u.nis > tuning.lost_nis || doubt > tuning.restart_uncertainty);
}

void update_gravity(estimator_unit& unit, const vector3& accel, double dt, const filter_tuning& tuning,
                    std::uint32_t& flags, bool& lost) {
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
        const double doubt = attitude_uncertainty(unit.filter);
        const double sigma = tuning.gravity_noise + tuning.gravity_noise_per_g * w.held_deviation;
        const direction_update u = update_direction(unit.filter, (1.0 / length) * accel, predicted_up, sigma);
        if (u.applied) {
            flags |= GRAVITY_USED;
        }
        lost = lost || (w.held_deviation < tuning.dip_quiet_g && looks_lost(u, doubt, tuning));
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

// The angle between the horizontal parts (about `up`) of two directions.
double heading_difference(const vector3& a, const vector3& b, const vector3& up) {
    const vector3 ha = a - dot(a, up) * up;
    const vector3 hb = b - dot(b, up) * up;
    return std::atan2(norm(cross(ha, hb)), dot(ha, hb));
}

// How far a reading is off the reference: in strength, and in dip while the
// unit is quiet (in hard motion the filter's up may be the thing in error).
double field_deviation(const vector3& mag, const reference_field& ref, const vector3& up, bool quiet) {
    const double strength = norm(mag);
    if (!(strength > 0.0)) {
        return INFINITY;
    }
    double deviation = std::fabs(strength / ref.strength - 1.0);
    if (quiet) {
        deviation = std::max(deviation, std::fabs(dip_of((1.0 / strength) * mag, up) - ref.dip));
    }
    return deviation;
}

// Feeds the riding magnet's window (`off_place`: the raw reading is off the
// settled reference) and acts on what its fit says about the reference's
// strength.
void watch_riding_magnet(estimator_unit& unit, const vector3& raw_mag, bool off_place, const filter_tuning& tuning) {
    reference_field& ref = unit.field;
    const bool settled = ref.elapsed >= tuning.reference_seconds;
    const magnet_window verdict =
        watch_magnet(unit.magnet, raw_mag, settled && off_place, settled ? ref.strength : 0.0, tuning.mag_noise);
    if (verdict == magnet_window::place) {
        ref.strength_confirmed = true;
    } else if (verdict == magnet_window::other_strength && !ref.strength_confirmed) {
        // A turning unit's field lies on a sphere about zero of another
        // strength than the one learned at the start: a magnet was beside
        // the unit then. Learn the reference afresh.
        ref.elapsed = 0.0;
        ref.samples = 0;
        ref.off_seconds = 0.0;
        ref.unused_seconds = 0.0;
    }
}

void update_magnetic(estimator_unit& unit, const vector3& raw_mag, const vector3& accel, double dt,
                     const filter_tuning& tuning, std::uint32_t& flags, bool& heading_lost, bool& heading_reversed) {
    const rotation now = rotation_of(unit.filter.orientation);
    const vector3 up = apply_transposed(now, UP);
    const bool quiet = unit.accel.held_deviation < tuning.dip_quiet_g;
    // The time the samples stand for: a gap in the counter (or a counter
    // that is noise) brings no more than its one sample.
    const double seen = std::min(dt, tuning.gap_steps / RECORDS_PER_SECOND);
    const double raw_deviation = field_deviation(raw_mag, unit.field, up, quiet);
    const bool raw_fits = raw_deviation < tuning.mag_skip_deviation;
    watch_riding_magnet(unit, raw_mag, !raw_fits, tuning);
    // A riding magnet's offset comes off while the field it leaves fits the
    // place; once the raw field is the one that does, the magnet has gone.
    riding_magnet& magnet = unit.magnet;
    vector3 mag = raw_mag;
    double chosen_deviation = raw_deviation;
    double offset_noise = 0.0;
    if (magnet.active) {
        const vector3 corrected = raw_mag - magnet.offset;
        const double corrected_deviation = field_deviation(corrected, unit.field, up, quiet);
        const bool corrected_fits = corrected_deviation < tuning.mag_skip_deviation;
        if (corrected_fits || !raw_fits) {
            mag = corrected;
            chosen_deviation = corrected_deviation;
            offset_noise = magnet.noise;
            if (corrected_fits) {
                magnet.gone_seconds = 0.0;
            }
        } else {
            magnet.gone_seconds += seen;
            magnet.active = magnet.gone_seconds < tuning.magnet_gone_seconds;
        }
    }
    const double strength = norm(mag);
    if (!(strength > 0.0)) {
        return;
    }
    const vector3 unit_mag = (1.0 / strength) * mag;
    reference_field& ref = unit.field;
    const bool settling = ref.elapsed < tuning.reference_seconds;
    const double dip = dip_of(unit_mag, up);
    // The reference's dip is learned against the measured up while the unit
    // is quiet. In motion it is learned against the filter's own up, but only
    // where that up agrees with the acceleration's direction: a start from a
    // sample that was noise holds an up that is wrong, and a dip learned
    // against it would shut the magnetometer out until it is learned again.
    const double accel_length = norm(accel);
    const vector3 measured_up = accel_length > 0.0 ? (1.0 / accel_length) * accel : up;
    const double learned_dip = quiet ? dip_of(unit_mag, measured_up) : dip;
    const bool up_trusted = accel_length > 0.0 && (quiet || dot(measured_up, up) > std::cos(tuning.lost_angle));
    if (settling && up_trusted) {
        if (ref.samples > 0 && (std::fabs(strength / ref.strength - 1.0) > tuning.reference_outlier ||
                                std::fabs(learned_dip - ref.dip) > tuning.reference_outlier)) {
            // A reading far from the ones averaged so far (noise on the line,
            // or those were): the average starts again from this one.
            ref.samples = 0;
            ref.elapsed = 0.0;
        }
        ref.samples += 1;
        ref.dip += (learned_dip - ref.dip) / ref.samples;
        ref.strength += (strength - ref.strength) / ref.samples;
        ref.direction = {std::cos(ref.dip), 0.0, -std::sin(ref.dip)};
        ref.elapsed += seen;
    }
    // The dip is measured against the filter's own up. In hard motion that up
    // may be the thing in error, and a dip test would then shut out the one
    // direction that can mend it: the dip counts only while the unit is quiet.
    const double deviation = settling ? field_deviation(mag, ref, up, quiet) : chosen_deviation;
    // The magnetometer sampled the field as the unit stood `lag` samples ago:
    // carry its reading over to the present orientation.
    const int lag = std::min(unit.settings.mag_lag, unit.history.count - 1);
    const rotation then = rotation_of(unit.history.past[std::max(lag, 0)]);
    const vector3 measured = apply_transposed(now, apply(then, unit_mag));
    const vector3 predicted = apply_transposed(now, ref.direction);
    if (!(deviation < tuning.mag_skip_deviation)) {
        // A magnet near the unit turns the field's heading as well as its
        // strength. A field that keeps the heading the filter predicts but
        // stays off in strength or dip is the place's own (or the reference
        // was learned beside a magnet): learn it afresh.
        // The tolerance is fixed: the filter's own heading variance grows
        // quickly at rest (the unmeasured rate x), and a magnet's few degrees
        // would soon pass a test on it.
        if (!settling && heading_difference(measured, predicted, up) < tuning.relearn_heading) {
            ref.off_seconds += seen;
        } else {
            ref.off_seconds = 0.0;
        }
        // Off for much longer whatever its heading: the reference itself is
        // what is wrong (learned from noise, or the unit was carried to
        // another place), and a heading still off after it is learned afresh
        // is the filter's to mend.
        ref.unused_seconds += seen;
        ref.off_stretch += seen;
        ref.back_seconds = 0.0;
        if (ref.off_seconds >= tuning.relearn_seconds || ref.unused_seconds >= tuning.relearn_any_seconds) {
            ref.elapsed = 0.0;
            ref.samples = 0;
            ref.off_seconds = 0.0;
            ref.unused_seconds = 0.0;
        }
        return;
    }
    // A field back on the place's after a stretch off it (a magnet riding
    // with the unit, or one the unit passed) may be a turning unit's readings
    // crossing the place's sphere for a moment, which in motion only the
    // strength tests: such a reading can point anywhere, and pulled on at the
    // gate, record after record, it turns the heading far. Until the field
    // has fitted for as long as a crossing lasts, a reading beyond the gate
    // is not used at all. Only a heading the field has confirmed since the
    // filter started can tell a crossing: one taken from a single sample
    // (noise on the line, perhaps) must be left to the field to mend.
    const bool returning = !settling && ref.off_stretch >= tuning.magnet_gone_seconds &&
                           ref.back_seconds + seen < tuning.magnet_gone_seconds;
    if (returning) {
        ref.back_seconds += seen;
    } else {
        ref.off_stretch = 0.0;
        ref.back_seconds = 0.0;
    }
    ref.off_seconds = 0.0;
    ref.unused_seconds = 0.0;
    if (!settling) {
        // An uneven field: the reference follows the one in use, slowly.
        const double follow = dt / (tuning.reference_follow_seconds + dt);
        ref.strength += follow * (strength - ref.strength);
        if (quiet) {
            ref.dip += follow * (dip - ref.dip);
            ref.direction = {std::cos(ref.dip), 0.0, -std::sin(ref.dip)};
        }
    }
    const double sigma = tuning.mag_noise + tuning.mag_noise_per_deviation * deviation + offset_noise;
    const double doubt = attitude_uncertainty(unit.filter);
    // The reading is carried over the lag with the filter's own rate x,
    // which no gyro measures: its doubt over the lag turns the carried field
    // about sensor x, and the update must not take it for a heading error.
    const double lag_seconds = std::max(lag, 0) / RECORDS_PER_SECOND;
    const vector3 spread =
        (std::sqrt(unit.filter.covariance[RATE_X][RATE_X]) * lag_seconds) * cross(vector3{1.0, 0.0, 0.0}, measured);
    const direction_update u = update_direction(unit.filter, measured, predicted, sigma, tuning.mag_gate, spread,
                                                returning && unit.field_agreed);
    if (u.applied) {
        flags |= MAG_USED;
        unit.field_agreed = true;
    }
    heading_lost = quiet && looks_lost(u, doubt, tuning);
    // A field that passed the strength and dip tests yet points more than a
    // right angle from the predicted heading: no magnet near the unit keeps
    // the place's strength and dip while turning the field that far, so the
    // filter's heading is what is wrong (knocked round by noise on the line).
    // Left to the updates, it would come round through the gyro biases.
    heading_reversed = heading_lost && heading_difference(measured, predicted, up) > tuning.reversed_heading;
}

void fill_estimate(const estimator_unit& unit, std::uint32_t flags, const filter_tuning& tuning, estimate& out) {
    const filter_state& f = unit.filter;
    out.orientation = f.orientation;
    euler_angles(f.orientation, out.azimuth, out.elevation, out.roll);
    out.rate_x = f.rate_x;
    out.bias_y = f.bias_y;
    out.bias_z = f.bias_z;
    // Until a second sample agrees with the one it started from, nothing
    // says the start was the unit's and not noise.
    out.uncertainty = unit.confirmed ? std::min(attitude_uncertainty(f), geometry::HALF_TURN) : geometry::HALF_TURN;
    out.flags = flags | (unit.field.elapsed >= tuning.reference_seconds ? REFERENCE_FIXED : 0u);
}

// The answer while nothing is known: the last orientation, the widest doubt.
void answer_unknown(estimator_unit& unit, std::uint32_t flags, estimate& out) {
    out = unit.last;
    out.uncertainty = geometry::HALF_TURN;
    out.flags = flags | INPUT_BAD;
    unit.last = out;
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

bool all_finite(const estimate& e) {
    const double values[] = {e.orientation.w, e.orientation.x, e.orientation.y, e.orientation.z,
                             e.azimuth,       e.elevation,     e.roll,          e.rate_x,
                             e.bias_y,        e.bias_z,        e.uncertainty};
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

bool configure(estimator_unit& unit, const estimator_settings& settings) {
    if (settings.mag_lag < 0 || settings.mag_lag > MAX_MAG_LAG) {
        return false;
    }
    unit.settings = settings;
    return true;
}

calibration_answer load_calibration_record(estimator_unit& unit, const std::uint8_t* cal_record) {
    if (!load_front_end(unit.input, cal_record)) {
        return calibration_answer::unusable;
    }
    restart(unit);
    unit.restarts = 0;
    return calibration_marker(cal_record) == cal_layout::VALID_MARKER ? calibration_answer::loaded
                                                                      : calibration_answer::wrong_marker;
}

void restart(estimator_unit& unit) {
    restart_front_end(unit.input);
    unit.running = false;
    unit.answered = false;
    unit.last = estimate{};
    unit.history.count = 0;
    unit.lost_seconds = 0.0;
    unit.heading_lost_seconds = 0.0;
    unit.heading_reversed_seconds = 0.0;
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
    const double step = 1.0 / RECORDS_PER_SECOND;
    const double dt = std::isfinite(sample.dt) && sample.dt > 0.0 ? sample.dt : step;
    std::uint32_t flags = (gyro_ok && accel_ok && mag_ok) ? 0u : INPUT_BAD;
    const vector3 accel = accel_ok ? to_vector(sample.accel) : vector3{};
    const vector3 mag = mag_ok ? to_vector(sample.mag) : vector3{};
    quaternion direct;

    if (unit.running && !unit.confirmed && start_solution(accel_ok, mag_ok, accel, mag, tuning, direct)) {
        // A start takes its directions from one sample, and noise on the
        // line can look like a unit at rest. The next sample that gives
        // directions of its own confirms it (a real unit turns little in a
        // record), or the filter starts again from that one.
        if (angle_between(direct, unit.filter.orientation) < tuning.lost_angle) {
            unit.confirmed = true;
        } else {
            unit.running = false;
        }
    }
    if (!unit.running) {
        if (!start_solution(accel_ok, mag_ok, accel, mag, tuning, direct)) {
            if (unit.answered) {
                // It ran before: the last orientation, with the widest doubt.
                answer_unknown(unit, flags, out);
                return true;
            }
            return false;
        }
        if (unit.answered) {
            start_again(unit, direct, accel, mag, tuning);
        } else {
            start_running(unit, direct, accel, mag, tuning);
        }
        flags |= RESTARTED;
    } else {
        if (gyro_ok) {
            propagate(unit.filter, sample.rate_y, sample.rate_z, dt, tuning);
        } else {
            propagate_blind(unit.filter, dt, tuning);
        }
        // Records lost on the line: the unit may have turned any way meanwhile.
        const double gap = dt - tuning.gap_steps * step;
        if (gap > 0.0) {
            widen_attitude(unit.filter, (tuning.gap_rate * gap) * (tuning.gap_rate * gap), tuning);
        }
        push_history(unit.history, unit.filter.orientation);
        bool lost = false;
        bool heading_lost = false;
        bool heading_reversed = false;
        if (accel_ok && looks_sound(unit.filter)) {
            const quaternion before = unit.filter.orientation;
            update_gravity(unit, accel, dt, tuning, flags, lost);
            carry_correction(unit.history, before, unit.filter.orientation);
        }
        if (mag_ok && looks_sound(unit.filter)) {
            update_magnetic(unit, mag, accel, dt, tuning, flags, heading_lost, heading_reversed);
        }
        // The updates move rate x and the biases too: the clamps hold on what
        // is reported, not only on what is propagated.
        bound_state(unit.filter, tuning);
        // Up is lost quickly: gravity has no rival. A heading off the field
        // may be a magnet beside the unit instead, which the gyros must ride
        // out: the heading counts as lost only after much longer.
        unit.lost_seconds = lost ? unit.lost_seconds + dt : std::max(0.0, unit.lost_seconds - dt);
        unit.heading_lost_seconds =
            heading_lost ? unit.heading_lost_seconds + dt : std::max(0.0, unit.heading_lost_seconds - dt);
        unit.heading_reversed_seconds =
            heading_reversed ? unit.heading_reversed_seconds + dt : std::max(0.0, unit.heading_reversed_seconds - dt);
        if ((unit.lost_seconds >= tuning.lost_seconds || unit.heading_lost_seconds >= tuning.lost_heading_seconds ||
             unit.heading_reversed_seconds >= tuning.reversed_heading_seconds) &&
            start_solution(accel_ok, mag_ok, accel, mag, tuning, direct)) {
            // The measurements have lain far outside the filter's prediction
            // for a while: its state is wrong, not they.
            start_again(unit, direct, accel, mag, tuning);
            flags = (flags & INPUT_BAD) | RESTARTED;
        }
    }

    if (!is_sound(unit.filter)) {
        // Never keep a state that is not a number or a covariance that is no
        // covariance: start again from the next good sample and say that
        // nothing is known meanwhile.
        unit.running = false;
        if (!unit.answered) {
            return false;
        }
        answer_unknown(unit, flags, out);
        return true;
    }
    fill_estimate(unit, flags, tuning, out);
    unit.last = out;
    unit.answered = true;
    return true;
}

}  // namespace tavrix::kalman
