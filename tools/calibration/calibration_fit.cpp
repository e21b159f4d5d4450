// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/calibration_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/sensor_alignment.hpp"
#include "records/config_block.hpp"
#include "records/record_clock.hpp"

namespace tavrix::calib {

namespace {

constexpr double SHAKEN_G = 0.1;
// Readings whose accelerometer is this close to 1 g stand in for still poses
// when a recording has too few of those to measure the dip.
constexpr double QUIET_G = 0.02;
// A turn measures a gyro's scale within the limits of sensor_alignment.hpp,
// its length judged by the gyro's old scale.
// The accelerometer's refit may move it by at most this much from the old
// record; more means the still poses did not pin it down.
constexpr double MAX_ACCEL_CHANGE = 0.2;
constexpr double MIN_POSE_SPREAD = 0.02;
// A record whose axes agree with the gyros' within this many degrees keeps
// them: a handful of turns between poses measures the angle to about a tenth
// of a degree, so a smaller turn would add more noise than it removes.
constexpr double MIN_GYRO_TURN_OVER_RECORD_DEG = 0.5;
// Readings that stay closer than this share of the field's strength to their
// mean (RMS) come from a unit that hardly turned.
constexpr double MIN_TURNING = 0.05;

vec3d to_vec(const vec3& v) { return {double(v[0]), double(v[1]), double(v[2])}; }
mat3d to_mat(const mat3& m) {
    mat3d out{};
    for (int i = 0; i < 9; ++i) {
        out[i] = double(m[i]);
    }
    return out;
}

bool all_finite(const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// Counter steps since the last sample: 1 for the first, 0 for a repeat.
int counter_steps(calibration_accumulator& acc, std::uint8_t counter) {
    int steps = 1;
    if (acc.counting) {
        steps = int(counter) - int(acc.previous_counter);
        if (steps < 0) {
            steps += acc.sample.counter_modulus;
        }
    }
    acc.previous_counter = counter;
    acc.counting = true;
    return steps;
}

double rms(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v * v;
    }
    return values.empty() ? 0.0 : std::sqrt(sum / double(values.size()));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Columns: gravity's direction, the field's part across it, their cross
// product; in sensor axes. A world-fixed frame seen from the unit.
mat3d field_frame(const vec3d& accel, const vec3d& mag) {
    const vec3d e1 = (1.0 / norm(accel)) * accel;
    const vec3d across = cross(e1, mag);
    const vec3d e2 = (1.0 / norm(across)) * across;
    const vec3d e3 = cross(e1, e2);
    return {e1[0], e2[0], e3[0], e1[1], e2[1], e3[1], e1[2], e2[2], e3[2]};
}

// The body's turn (axis times angle, sensor axes) from pose a to pose b: a
// world-fixed vector seen from the unit turns the other way.
vec3d turn_between(const mat3d& frame_a, const mat3d& frame_b) {
    const mat3d t = multiply(frame_b, transpose(frame_a));
    const double cosine = std::clamp((t[0] + t[4] + t[8] - 1.0) / 2.0, -1.0, 1.0);
    const double angle = std::acos(cosine);
    const vec3d twice_sine_axis = {t[7] - t[5], t[2] - t[6], t[3] - t[1]};
    const double length = norm(twice_sine_axis);
    if (!(length > 0)) {
        return {0, 0, 0};
    }
    return (-angle / length) * twice_sine_axis;
}

struct corrected {
    vec3d center{};
    mat3d correction = IDENTITY3;
    vec3d apply(const vec3d& x) const { return multiply(correction, x - center); }
};

// The record's values after `fix` on top of `matrix` and `offset`.
void compose(const corrected& fix, const mat3d& matrix, const vec3d& offset, mat3d& new_matrix, vec3d& new_offset) {
    mat3d inverse;
    invert(matrix, inverse);
    new_matrix = multiply(fix.correction, matrix);
    new_offset = offset + multiply(inverse, fix.center);
}

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", 100.0 * share);
    return text;
}

// `kept` says what becomes of the accelerometer when the poses cannot fit it:
// kept from the old record, or (with no record) a refusal.
void fit_accelerometer(const std::vector<still_pose>& poses, bool from_nothing, const fit_limits& limits,
                       calibration_result& result, corrected& accel) {
    const std::string kept = from_nothing ? "" : "kept from CAL: ";
    if (poses.size() < limits.min_accel_poses) {
        result.accel_note = kept + std::to_string(poses.size()) + " still poses, the fit needs " +
                            std::to_string(limits.min_accel_poses) + " in different directions";
        return;
    }
    quadric_sums sums;
    std::vector<vec3d> directions;
    for (const still_pose& p : poses) {
        add_reading(sums, p.accel);
        directions.push_back(p.accel);
    }
    // Volts sit round the channels' zero levels, not round 0: their spread
    // says nothing until the fit has centred them.
    const std::string few_directions = kept + "the still poses do not point the unit in enough directions";
    if (!from_nothing && direction_spread(directions) < MIN_POSE_SPREAD) {
        result.accel_note = few_directions;
        return;
    }
    std::string why;
    const std::optional<ellipsoid> e = fit_ellipsoid(sums, why);
    if (!e) {
        result.accel_note = kept + why;
        return;
    }
    corrected fit{e->center, sphere_correction(*e, 1.0)};
    if (from_nothing) {
        std::vector<vec3d> centred;
        for (const still_pose& p : poses) {
            centred.push_back(fit.apply(p.accel));
        }
        if (direction_spread(centred) < MIN_POSE_SPREAD) {
            result.accel_note = few_directions;
            return;
        }
    }
    double change = from_nothing ? 0.0 : norm(fit.center);
    for (int i = 0; i < 9 && !from_nothing; ++i) {
        change = std::max(change, std::fabs(fit.correction[i] - IDENTITY3[i]));
    }
    std::vector<double> residuals;
    for (const still_pose& p : poses) {
        residuals.push_back(norm(fit.apply(p.accel)) - 1.0);
    }
    result.accel_residual = rms(residuals);
    if (change > MAX_ACCEL_CHANGE || result.accel_residual > limits.max_accel_residual) {
        result.accel_note = kept + "the still poses disagree with one another (moved while held?)";
        result.accel_residual = 0;
        return;
    }
    result.accel_fitted = true;
    accel = fit;
}

// One turn between two still poses about (nearly) one gyro's axis.
struct gyro_turn {
    double angle = 0;     // radians about the gyro's axis, from the field and gravity
    double integral = 0;  // volt-seconds of the gyro less its zero level
};

// Scales from turns measured against a scale known roughly: the old
// record's, or with none the turns' own median (a turn past a half turn
// looks like a shorter one the other way, and the median outvotes it).
std::vector<double> plausible_scales(const std::vector<gyro_turn>& turns, double rough) {
    std::vector<double> scales;
    for (const gyro_turn& t : turns) {
        const double scale = t.angle / t.integral;
        if (std::fabs(t.integral * rough) < MAX_TURN_RADIANS && scale / rough > 0.5 && scale / rough < 2.0) {
            scales.push_back(scale);
        }
    }
    return scales;
}

// The turns between consecutive still poses whose motion was all seen: by
// the field and gravity, and by the gyros less their zero levels (the mean
// of the two poses' levels).
std::vector<pose_turn> measured_turns(const std::vector<still_pose>& poses, const corrected& mag,
                                      const corrected& accel) {
    std::vector<pose_turn> turns;
    for (std::size_t i = 1; i < poses.size(); ++i) {
        const still_pose& a = poses[i - 1];
        const still_pose& b = poses[i];
        if (!b.follows) {
            continue;
        }
        pose_turn t;
        t.turn = turn_between(field_frame(accel.apply(a.accel), mag.apply(a.mag)),
                              field_frame(accel.apply(b.accel), mag.apply(b.mag)));
        t.seconds = b.moved_seconds;
        for (int g = 0; g < 2; ++g) {
            t.integral[g] = b.moved_gyro[g] - (a.gyro[g] + b.gyro[g]) / 2.0 * b.moved_seconds;
        }
        turns.push_back(t);
    }
    return turns;
}

void fit_gyros(const std::vector<pose_turn>& measured, const calibration_values& old, bool from_nothing,
               const fit_limits& limits, calibration_result& result) {
    std::vector<gyro_turn> turns[2];
    for (const pose_turn& t : measured) {
        const double angle = norm(t.turn);
        if (!(angle >= MIN_TURN_RADIANS)) {
            continue;
        }
        // Gyro 0 (channel 6) turns about sensor z, gyro 1 (channel 5) about y.
        const int axes[2] = {2, 1};
        for (int g = 0; g < 2; ++g) {
            const double along = t.turn[std::size_t(axes[g])];
            if (std::fabs(along) < AXIS_ALIGNMENT * angle) {
                continue;
            }
            if (std::isfinite(t.integral[g]) && t.integral[g] != 0) {
                turns[g].push_back({along, t.integral[g]});
            }
        }
    }
    const char* names[2] = {"x (about sensor z)", "y (about sensor y)"};
    std::vector<double> candidates[2];
    for (int g = 0; g < 2; ++g) {
        double rough = old.gyro_scale[g];
        if (from_nothing && !turns[g].empty()) {
            std::vector<double> scales;
            for (const gyro_turn& t : turns[g]) {
                scales.push_back(t.angle / t.integral);
            }
            rough = median(scales);
        }
        candidates[g] = rough != 0 ? plausible_scales(turns[g], rough) : std::vector<double>{};
        gyro_scale_fit& fit = result.gyro[g];
        fit.turns = int(candidates[g].size());
        if (fit.turns < limits.min_gyro_turns) {
            result.gyro_note += std::string(result.gyro_note.empty() ? "" : "; ") + "gyro " + names[g] +
                                (from_nothing ? ": " : " kept from CAL: ") + std::to_string(fit.turns) +
                                " turns about its axis between still poses, the fit needs " +
                                std::to_string(limits.min_gyro_turns);
            continue;
        }
        fit.fitted = true;
        fit.scale = median(candidates[g]);
        for (double c : candidates[g]) {
            fit.spread = std::max(fit.spread, std::fabs(c / fit.scale - 1.0));
        }
    }
}

void measure_dip(const std::vector<still_pose>& poses, const std::vector<kept_reading>& readings, const corrected& mag,
                 const corrected& accel, calibration_result& result) {
    std::vector<double> dips;
    const auto dip_of = [&](const vec3d& a, const vec3d& m) {
        const vec3d up = accel.apply(a);
        const vec3d field = mag.apply(m);
        return std::asin(std::clamp(-dot(field, up) / (norm(field) * norm(up)), -1.0, 1.0)) * DEGREES_PER_RADIAN;
    };
    if (poses.size() >= 3) {
        for (const still_pose& p : poses) {
            dips.push_back(dip_of(p.accel, p.mag));
        }
    } else {
        for (const kept_reading& r : readings) {
            if (std::fabs(norm(accel.apply(r.accel)) - 1.0) < QUIET_G) {
                dips.push_back(dip_of(r.accel, r.mag));
            }
        }
    }
    if (dips.empty()) {
        return;
    }
    double sum = 0;
    for (double d : dips) {
        sum += d;
    }
    result.dip_deg = sum / double(dips.size());
    std::vector<double> deviations;
    for (double d : dips) {
        deviations.push_back(d - result.dip_deg);
    }
    result.dip_spread_deg = rms(deviations);
}

// The magnetometer turned onto the accelerometer's axes from the still
// poses. With a record, a recording that cannot tell keeps its alignment.
void align_magnetometer(const std::vector<still_pose>& poses, const corrected& mag, const corrected& accel,
                        bool from_nothing, const fit_limits& limits, calibration_result& result) {
    if (!result.accel_fitted && from_nothing) {
        return;
    }
    std::vector<vec3d> fields;
    std::vector<vec3d> ups;
    for (const still_pose& p : poses) {
        fields.push_back(mag.apply(p.mag));
        ups.push_back(accel.apply(p.accel));
    }
    const alignment_fit fit = fit_magnetometer_alignment(fields, ups, limits.min_accel_poses);
    if (!fit.measured) {
        result.mag_turn_note = (from_nothing ? "" : "kept from CAL: ") + fit.why_not;
        return;
    }
    result.mag_turn_fitted = true;
    result.mag_turn = fit.turn;
    result.mag_turn_deg = fit.angle_deg;
    result.mag_turn_axis = fit.axis;
}

// Share of the records taken while the unit was shaken. With a record the
// count is made as the records stream past; with none, the accelerometer's
// unit is known only now, so the kept readings stand in for all.
double shaken_share(const calibration_accumulator& acc, const std::vector<kept_reading>& readings,
                    const corrected& accel) {
    if (!acc.from_nothing) {
        return acc.used > 0 ? double(acc.accelerated) / double(acc.used) : 0.0;
    }
    std::size_t shaken = 0;
    for (const kept_reading& r : readings) {
        shaken += std::fabs(norm(accel.apply(r.accel)) - 1.0) > SHAKEN_G ? 1 : 0;
    }
    return readings.empty() ? 0.0 : double(shaken) / double(readings.size());
}

}  // namespace

calibration_values values_of(const sensor_calibration& cal) {
    return {to_vec(cal.mag_offset),
            to_mat(cal.mag_matrix),
            to_vec(cal.accel_offset),
            to_mat(cal.accel_matrix),
            {double(cal.gyro_scale[0]), double(cal.gyro_scale[1])}};
}

bool start_accumulator(calibration_accumulator& acc, const std::uint8_t* cal_record, std::string& why) {
    acc = calibration_accumulator{};
    load_calibration(cal_record, acc.old_calibration, acc.old_gyro_zero);
    const sensor_calibration& c = acc.old_calibration;
    if (!all_finite(c.mag_offset.v, 3) || !all_finite(c.mag_matrix.m, 9) || !all_finite(c.accel_offset.v, 3) ||
        !all_finite(c.accel_matrix.m, 9) || !all_finite(c.gyro_scale.v, 2)) {
        why = "it holds values that are not finite numbers";
        return false;
    }
    acc.old_values = values_of(c);
    mat3d inverse;
    // The chain reads nothing through a record whose first magnetometer
    // element is 0.
    if (c.mag_matrix[0] == 0.0f || !invert(acc.old_values.mag_matrix, inverse)) {
        why = "its magnetometer matrix is empty or cannot be inverted";
        return false;
    }
    if (!invert(acc.old_values.accel_matrix, inverse)) {
        why = "its accelerometer matrix cannot be inverted";
        return false;
    }
    return true;
}

void start_from_nothing(calibration_accumulator& acc, const std::uint8_t* nominal) {
    std::string why;
    start_accumulator(acc, nominal, why);
    acc.from_nothing = true;
}

void add_record(calibration_accumulator& acc, const std::uint8_t* raw) {
    ++acc.records;
    raw_record record;
    std::memcpy(record.bytes, raw, sizeof record.bytes);
    const record_counter counter = read_record_counter(record);
    if (!counter.known || !decode_raw_record(record, acc.sample)) {
        return;
    }
    const int steps = counter_steps(acc, acc.sample.sample_counter);
    if (steps < 1) {
        return;
    }
    calibrated_inputs inputs;
    calibrate_inputs(acc.sample, acc.old_calibration, acc.old_gyro_zero, FLAG_NO_HOLD, inputs);
    const vec3d mag = to_vec(inputs.mag_cal);
    const vec3d accel = to_vec(inputs.accel_cal);
    const double dt = steps / RECORDS_PER_SECOND;
    acc.seconds += dt;
    if (!std::isfinite(norm(mag)) || !std::isfinite(norm(accel))) {
        return;
    }
    ++acc.used;
    add_reading(acc.mag_sums, mag);
    acc.mag_sum = acc.mag_sum + mag;
    const vec3d direction = mag - (1.0 / double(acc.used)) * acc.mag_sum;
    if (norm(direction) > 0) {
        keep_reading(acc.readings, cell_of(direction), {mag, accel, acc.seconds});
    }
    if (std::fabs(norm(accel) - 1.0) > SHAKEN_G) {
        ++acc.accelerated;
    }
    add_still_sample(
        acc.still,
        {mag, accel, {double(acc.sample.volts[CHANNEL_GYRO_X]), double(acc.sample.volts[CHANNEL_GYRO_Y])}, dt});
}

sensor_change change_of(const vec3d& old_offset, const mat3d& old_matrix, const vec3d& new_offset,
                        const mat3d& new_matrix, const mat3d& turn) {
    mat3d old_inverse;
    invert(old_matrix, old_inverse);
    const symmetric_eigen stretch = eigen_symmetric(multiply(transpose(turn), multiply(new_matrix, old_inverse)));
    return {multiply(old_matrix, new_offset - old_offset), stretch.values};
}

namespace {

// The magnetometer's fit: the readings must turn, cover the sphere and lie
// on one ellipsoid; false with the refusal in `result`. `directions` are the
// corrected readings.
bool fit_field(const calibration_accumulator& acc, const std::vector<kept_reading>& readings, const fit_limits& limits,
               calibration_result& result, corrected& mag, std::vector<vec3d>& directions) {
    const vec3d mean = (1.0 / double(acc.used)) * acc.mag_sum;
    std::vector<vec3d> rough;
    for (const kept_reading& r : readings) {
        rough.push_back(r.mag - mean);
    }
    // Held still, the readings scatter round one point by their noise alone,
    // in every direction: no coverage count can tell that from turning.
    double spread = 0;
    double strength = 0;
    for (std::size_t i = 0; i < rough.size(); ++i) {
        spread += dot(rough[i], rough[i]);
        strength += dot(readings[i].mag, readings[i].mag);
    }
    if (!(spread > MIN_TURNING * MIN_TURNING * strength)) {
        result.refusal = "the unit hardly turned (the field moved by " +
                         percent(std::sqrt(spread / std::fmax(strength, 1e-300))) +
                         " of its strength): turn it through all orientations";
        return false;
    }
    const double rough_coverage = coverage(rough);
    const std::string rough_missing = missing_motion(rough);
    // The cells were counted from a running centre; the fit's own count
    // below decides, this one only spares a hopeless fit.
    if (rough_coverage < 0.8 * limits.min_coverage) {
        result.coverage = rough_coverage;
        result.refusal = "the field was seen in only " + percent(rough_coverage) + " of directions (needs " +
                         percent(limits.min_coverage) + ")" + (rough_missing.empty() ? "" : ": " + rough_missing);
        return false;
    }
    std::string why;
    const std::optional<ellipsoid> e = fit_ellipsoid(acc.mag_sums, why);
    if (!e) {
        result.refusal = why + (rough_missing.empty() ? "" : ": " + rough_missing);
        return false;
    }
    // With no record the field's strength is the magnetometer's unit.
    result.field_strength = acc.from_nothing ? 1.0 : volume_radius(*e);
    mag = {e->center, sphere_correction(*e, result.field_strength)};
    std::vector<double> residuals;
    for (const kept_reading& r : readings) {
        const vec3d h = mag.apply(r.mag);
        directions.push_back(h);
        residuals.push_back(norm(h) / result.field_strength - 1.0);
        result.residual_max = std::max(result.residual_max, std::fabs(residuals.back()));
    }
    result.coverage = coverage(directions);
    result.residual_rms = rms(residuals);
    if (result.coverage < limits.min_coverage) {
        const std::string missing = missing_motion(directions);
        result.refusal = "the field was seen in only " + percent(result.coverage) + " of directions (needs " +
                         percent(limits.min_coverage) + ")" + (missing.empty() ? "" : ": " + missing);
        return false;
    }
    if (result.residual_rms > limits.max_residual) {
        result.refusal = "the readings do not lie on one ellipsoid (residual " + percent(result.residual_rms) +
                         " of the field): the field changed during the recording, or something magnetic moved "
                         "near the unit";
        return false;
    }
    return true;
}

// The accelerometer, the magnetometer's turn against it and the gyros' scales,
// from the still poses and the turns between them; false with the refusal in
// `result` when a unit with no record cannot be measured.
bool fit_from_still_poses(const calibration_accumulator& acc, const still_detector& still, const fit_limits& limits,
                          calibration_result& result, corrected& mag, corrected& accel, std::vector<pose_turn>& turns) {
    fit_accelerometer(still.poses, acc.from_nothing, limits, result, accel);
    if (acc.from_nothing && !result.accel_fitted) {
        result.refusal = "with no record the accelerometer must be measured: " + result.accel_note +
                         " (hold the unit still for a second or more, each time facing another way)";
        return false;
    }
    align_magnetometer(still.poses, mag, accel, acc.from_nothing, limits, result);
    if (acc.from_nothing && !result.mag_turn_fitted) {
        result.refusal = "with no record the magnetometer's axes must be measured against the accelerometer's: " +
                         result.mag_turn_note;
        return false;
    }
    mag.correction = multiply(result.mag_turn, mag.correction);
    turns = measured_turns(still.poses, mag, accel);
    fit_gyros(turns, acc.old_values, acc.from_nothing, limits, result);
    if (acc.from_nothing && !(result.gyro[0].fitted && result.gyro[1].fitted)) {
        result.refusal =
            "with no record each gyro's scale must be measured from turns about its axis between "
            "still poses: " +
            result.gyro_note;
        return false;
    }
    for (int g = 0; g < 2; ++g) {
        if (result.gyro[g].fitted) {
            result.values.gyro_scale[g] = result.gyro[g].scale;
        }
    }
    return true;
}

void turn_onto_gyro_axes(const calibration_accumulator& acc, const std::vector<pose_turn>& turns,
                         calibration_result& result, corrected& mag, corrected& accel) {
    // Both field sensors turn with the accelerometer onto the gyros' axes.
    const gyro_axes_fit axes = fit_gyro_axes(turns, result.values.gyro_scale);
    const bool within_record = axes.measured && !acc.from_nothing && axes.angle_deg < MIN_GYRO_TURN_OVER_RECORD_DEG;
    if (axes.measured && !within_record) {
        result.gyro_turn_fitted = true;
        result.gyro_turn = axes.turn;
        result.gyro_turn_deg = axes.angle_deg;
        result.gyro_turn_axis = axes.axis;
        mag.correction = multiply(axes.turn, mag.correction);
        accel.correction = multiply(axes.turn, accel.correction);
    } else if (within_record) {
        char text[160];
        std::snprintf(text, sizeof text, "kept from CAL: the gyros agree with it within %.1f degrees (%.2f measured)",
                      MIN_GYRO_TURN_OVER_RECORD_DEG, axes.angle_deg);
        result.gyro_turn_note = text;
    } else {
        result.gyro_turn_note = (acc.from_nothing ? "not measured: " : "kept from CAL: ") + axes.why_not;
    }
}

// Good or fair, and why not good.
void judge(const calibration_accumulator& acc, const std::vector<kept_reading>& readings,
           const std::vector<vec3d>& directions, const corrected& accel, const fit_limits& limits,
           calibration_result& result) {
    std::vector<std::string> reasons;
    if (result.coverage < limits.good_coverage) {
        reasons.push_back("coverage " + percent(result.coverage) + " (good from " + percent(limits.good_coverage) +
                          ")" + (missing_motion(directions).empty() ? "" : ": " + missing_motion(directions)));
    }
    if (result.residual_rms > limits.good_residual) {
        reasons.push_back("residual " + percent(result.residual_rms) +
                          " of the field: it changed during the recording, or something magnetic moved near the unit");
    }
    if (result.dip_spread_deg > limits.good_dip_spread_deg) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the dip varies by %.1f degrees: the field changed during the recording, or too much motion",
                      result.dip_spread_deg);
        reasons.push_back(text);
    }
    const double shaken = shaken_share(acc, readings, accel);
    if (shaken > 0.3) {
        reasons.push_back("too much motion: " + percent(shaken) + " of the records were shaken (turn the unit slowly)");
    }
    result.verdict = reasons.empty() ? "good" : "fair";
    for (const std::string& r : reasons) {
        result.reason += (result.reason.empty() ? "" : "; ") + r;
    }
}

}  // namespace

calibration_result finish_fit(const calibration_accumulator& acc, const fit_limits& limits) {
    calibration_result result;
    result.samples = acc.used;
    result.seconds = acc.seconds;
    result.values = acc.old_values;
    // Counted before anything can be refused: the page shows them as they come.
    still_detector still = acc.still;
    finish_still_poses(still);
    result.still_poses = still.poses.size();
    result.still_poses_needed = limits.min_accel_poses;
    if (acc.used < 160) {
        result.refusal = "only " + std::to_string(acc.used) +
                         " usable records: turn the unit through all orientations for a minute or more";
        return result;
    }
    const std::vector<kept_reading> readings = kept_readings(acc.readings);
    corrected mag;
    std::vector<vec3d> directions;
    if (!fit_field(acc, readings, limits, result, mag, directions)) {
        return result;
    }
    corrected accel;
    std::vector<pose_turn> turns;
    if (!fit_from_still_poses(acc, still, limits, result, mag, accel, turns)) {
        return result;
    }
    turn_onto_gyro_axes(acc, turns, result, mag, accel);
    compose(mag, acc.old_values.mag_matrix, acc.old_values.mag_offset, result.values.mag_matrix,
            result.values.mag_offset);
    if (result.accel_fitted || result.gyro_turn_fitted) {
        compose(accel, acc.old_values.accel_matrix, acc.old_values.accel_offset, result.values.accel_matrix,
                result.values.accel_offset);
    }
    measure_dip(still.poses, readings, mag, accel, result);
    result.usable = true;

    judge(acc, readings, directions, accel, limits, result);
    return result;
}

}  // namespace tavrix::calib
