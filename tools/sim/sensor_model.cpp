#include "sim/sensor_model.hpp"

#include <cmath>

#include "records/raw_record.hpp"

namespace tavrix::sim {

namespace {

// The inverse of a calibration matrix, in double from its stored floats.
matrix3 inverse(const mat3& m) {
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

vector3 sensor_volts(const mat3& matrix, const vec3& offset, const vector3& calibrated) {
    const vector3 raw = multiply(inverse(matrix), calibrated);
    return {offset[0] + raw.x, offset[1] + raw.y, offset[2] + raw.z};
}

}  // namespace

sensor_vectors sensor_vectors_at(const field_model& field, const pose& orientation) {
    const matrix3 m = pose_matrix(orientation);
    const double s = field.magnetic_strength;
    // A dip below the horizontal points the field against "up".
    const vector3 magnetic_ref = {s * std::cos(field.dip_radians), 0.0, -s * std::sin(field.dip_radians)};
    return {multiply(m, magnetic_ref), multiply(m, {0.0, 0.0, 1.0})};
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
    const gyro_levels levels{double(cal.gyro_offset[0]), double(cal.gyro_offset[1])};
    return sensor_voltages(cal, sensor_vectors_at(field, orientation), rates, levels);
}

}  // namespace tavrix::sim
