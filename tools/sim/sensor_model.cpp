// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/sensor_model.hpp"

#include <cmath>

#include "geometry/angle_units.hpp"
#include "records/raw_record.hpp"

namespace tavrix::sim {

namespace {

// The inverse of a calibration matrix, in double from its stored floats.
matrix3 inverse(const mat3& m) {
    // c0, c1 and c2 are the cofactors of the first row, so det expands along that row; the result
    // is the adjugate divided by det, in row-major order.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    const double c0 = e * i - f * h, c1 = f * g - d * i, c2 = d * h - e * g;
    const double det = a * c0 + b * c1 + c * c2;
    return {
        c0 / det, (c * h - b * i) / det, (b * f - c * e) / det, c1 / det, (a * i - c * g) / det, (c * d - a * f) / det,
        c2 / det, (b * g - a * h) / det, (a * e - b * d) / det,
    };
}

// Inverts the calibration step calibrated = matrix * (volts - offset) to get the voltages that
// yield `calibrated`.
vector3 sensor_volts(const mat3& matrix, const vec3& offset, const vector3& calibrated) {
    const vector3 raw = multiply(inverse(matrix), calibrated);
    return {offset[0] + raw.x, offset[1] + raw.y, offset[2] + raw.z};
}

}  // namespace

sensor_vectors sensor_vectors_at(const field_model& field, const pose& orientation) {
    // The pose matrix takes reference-frame vectors into sensor axes, for the field and for "up"
    // alike.
    const matrix3 m = pose_matrix(orientation);
    const double s = field.magnetic_strength;
    // A dip below the horizontal points the field against "up".
    const vector3 magnetic_ref = {s * std::cos(field.dip_radians), 0.0, -s * std::sin(field.dip_radians)};
    // At rest the accelerometer reads +1 g along "up", so gravity is the reference z axis seen
    // from the sensor.
    return {multiply(m, magnetic_ref), multiply(m, {0.0, 0.0, 1.0})};
}

bool is_distorted(const magnetic_distortion& d) {
    // A default-constructed distortion carries the identity soft iron, so the comparison is
    // against "no iron"; both a zero hard iron and an identity soft iron are needed for false.
    const magnetic_distortion none;
    for (std::size_t i = 0; i < 3; ++i) {
        if (d.hard_iron[i] != 0.0) {
            return true;
        }
    }
    return d.soft_iron != none.soft_iron;
}

magnetic_distortion typical_distortion(double severity, double field_strength) {
    // Hard iron scales with the field strength so it stays a fraction of the field: severity 1 and
    // strength 1 give (0.30, -0.22, 0.16).
    const double k = severity * field_strength;
    const double scales[3] = {1.15, 0.87, 1.08};
    const double skew[3] = {0.04, -0.03, 0.025};  // xy, xz, yz
    magnetic_distortion d;
    d.hard_iron = {0.30 * k, -0.22 * k, 0.16 * k};
    for (int i = 0; i < 3; ++i) {
        // Indices 0, 4 and 8 are the diagonal; severity 0.5 turns the 1.15 scale into 1.075.
        d.soft_iron[std::size_t(4 * i)] = 1.0 + severity * (scales[i] - 1.0);
    }
    // Each skew is written to both mirrored entries, which keeps soft iron symmetric.
    d.soft_iron[1] = d.soft_iron[3] = severity * skew[0];
    d.soft_iron[2] = d.soft_iron[6] = severity * skew[1];
    d.soft_iron[5] = d.soft_iron[7] = severity * skew[2];
    return d;
}

void turn_magnetometer(magnetic_distortion& d, double degrees) {
    // Axes turned by +a read the field turned by -a.
    const double a = -degrees * geometry::HALF_TURN / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const matrix3 turn = {c, -s, 0, s, c, 0, 0, 0, 1};
    matrix3 turned{};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) {
                // turned = turn * soft_iron, so the turn acts after the iron; the hard iron turns
                // the same way, which keeps the two consistent.
                turned[std::size_t(3 * r + j)] += turn[std::size_t(3 * r + k)] * d.soft_iron[std::size_t(3 * k + j)];
            }
        }
    }
    d.soft_iron = turned;
    d.hard_iron = multiply(turn, d.hard_iron);
}

void distort(const magnetic_distortion& d, vector3& magnetic) {
    // Soft iron acts first, then the hard iron is added.
    const vector3 felt = multiply(d.soft_iron, magnetic);
    magnetic = {felt[0] + d.hard_iron[0], felt[1] + d.hard_iron[1], felt[2] + d.hard_iron[2]};
}

sensor_calibration calibration_knowing(const sensor_calibration& cal, const magnetic_distortion& d) {
    // The soft iron is narrowed to float so the mat3 inverse can be reused; the undo matrix
    // therefore carries float rounding.
    mat3 soft{};
    for (int i = 0; i < 9; ++i) {
        soft[i] = float(d.soft_iron[std::size_t(i)]);
    }
    const matrix3 undo = inverse(soft);
    sensor_calibration out = cal;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                // mag_matrix' = soft_iron^-1 * mag_matrix, row by column.
                sum += undo[std::size_t(3 * r + k)] * double(cal.mag_matrix[3 * k + c]);
            }
            out.mag_matrix[3 * r + c] = float(sum);
        }
    }
    // The offset shift uses the inverse of the original matrix, not the new one.
    const vector3 shift = multiply(inverse(cal.mag_matrix), d.hard_iron);
    for (int i = 0; i < 3; ++i) {
        out.mag_offset[i] = float(double(cal.mag_offset[i]) + shift[std::size_t(i)]);
    }
    return out;
}

channel_voltages sensor_voltages(const sensor_calibration& cal, const sensor_vectors& vectors, const body_rates& rates,
                                 const gyro_levels& levels) {
    const vector3 mag = sensor_volts(cal.mag_matrix, cal.mag_offset, vectors.magnetic);
    const vector3 accel = sensor_volts(cal.accel_matrix, cal.accel_offset, vectors.gravity);
    channel_voltages volts{};
    volts[CHANNEL_MAG_X] = mag.x;
    volts[CHANNEL_MAG_Y] = mag.y;
    volts[CHANNEL_MAG_Z] = mag.z;
    volts[CHANNEL_ACCEL_Y] = accel.y;
    volts[CHANNEL_ACCEL_X] = accel.x;
    // The configuration's gyro y and x turn about the sensor's y and z.
    volts[CHANNEL_GYRO_Y] = levels.y + rates[GYRO_Y_SENSOR_AXIS] / double(cal.gyro_scale[1]);
    volts[CHANNEL_GYRO_X] = levels.x + rates[GYRO_X_SENSOR_AXIS] / double(cal.gyro_scale[0]);
    volts[CHANNEL_ACCEL_Z] = accel.z;
    return volts;
}

channel_voltages pose_voltages(const sensor_calibration& cal, const field_model& field, const pose& orientation,
                               const body_rates& rates) {
    // Levels come straight from the record's offsets, with no bias or drift added.
    const gyro_levels levels{double(cal.gyro_offset[0]), double(cal.gyro_offset[1])};
    return sensor_voltages(cal, sensor_vectors_at(field, orientation), rates, levels);
}

}  // namespace tavrix::sim
