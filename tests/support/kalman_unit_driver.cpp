/*
 * Drives a Kalman estimator_unit with simulated records. The constructor encodes the driver's
 * calibration and loads it into the unit before any record arrives. Each feed() builds the sensor
 * vectors of a pose from the field model and adds any carried disturbance. It then turns them into
 * channel voltages with both gyro zero levels shifted, quantises them into a format-0 record with
 * the next counter, and hands that record to process_record. The last estimate the unit answers is
 * kept in `last`, and error_deg and heading_error_deg compare it with a true pose.
 */
#include "support/kalman_unit_driver.hpp"

#include <cmath>

#include "records/record_clock.hpp"
#include "sim/record_encoding.hpp"

namespace tavrix::test {

namespace {

constexpr int FORMAT = 0;

// Builds R element by element as the transpose of the pose matrix, with both stored as nine values
// indexed 3*row+col, so r.m[1] takes m[3].
kalman::rotation pose_rotation(const sim::pose& pose) {
    // The pose matrix maps field to sensor; R is its transpose.
    const sim::matrix3 m = sim::pose_matrix(pose);
    kalman::rotation r{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            r.m[3 * row + col] = m[3 * col + row];
        }
    }
    return r;
}

}  // namespace

kalman::quaternion pose_quaternion(const sim::pose& pose) { return kalman::quaternion_of(pose_rotation(pose)); }

kalman_unit_driver::kalman_unit_driver() {
    const sim::cal_bytes record = sim::encode_calibration(calibration);
    kalman::load_calibration_record(*unit, record.data());
}

void kalman_unit_driver::feed(const sim::pose& pose, const sim::body_rates& rates, double gyro_offset_volts,
                              const sim::vector3& mag_disturbance) {
    sim::sensor_vectors vectors = sim::sensor_vectors_at(field, pose);
    for (int i = 0; i < 3; ++i) {
        vectors.magnetic[i] += mag_disturbance[i];
    }
    const sim::gyro_levels levels{double(calibration.gyro_offset[0]) + gyro_offset_volts,
                                  double(calibration.gyro_offset[1]) + gyro_offset_volts};
    const sim::channel_voltages volts = sim::sensor_voltages(calibration, vectors, rates, levels);
    // counter is a uint8_t, so it wraps from 255 back to 0. The record gets the value before the
    // increment.
    const sim::record_bytes record = sim::encode_record(FORMAT, counter++, sim::quantise_channels(FORMAT, volts));
    kalman::estimate e;
    // last and answered change only when process_record reports a result, so records during
    // start-up leave the previous estimate in place.
    if (kalman::process_record(*unit, record.data(), e)) {
        last = e;
        answered = true;
    }
}

void kalman_unit_driver::hold(const sim::pose& pose, double seconds) {
    // The count is rounded, not truncated, so a product just under a whole number still gives that
    // number of records. A duration of zero feeds nothing.
    const long records = std::lround(seconds * RECORDS_PER_SECOND);
    for (long i = 0; i < records; ++i) {
        feed(pose);
    }
}

double kalman_unit_driver::error_deg(const sim::pose& truth) const {
    const sim::matrix3 estimated = sim::pose_matrix({last.azimuth, last.elevation, last.roll});
    return sim::angle_between(estimated, sim::pose_matrix(truth)) * sim::DEGREES_PER_RADIAN;
}

double kalman_unit_driver::heading_error_deg(const sim::pose& truth) const {
    // The heading is where sensor x points in the horizontal plane.
    const kalman::rotation r = kalman::rotation_of(last.orientation);
    const kalman::rotation t = pose_rotation(truth);
    // atan2 of m[3] and m[0] is taken from the first column of each rotation. The difference is
    // passed through sim::wrap_angle before its magnitude is taken, so the two headings are
    // compared as angles rather than raw atan2 values.
    const double estimated = std::atan2(r.m[3], r.m[0]);
    const double expected = std::atan2(t.m[3], t.m[0]);
    return std::fabs(sim::wrap_angle(estimated - expected)) * sim::DEGREES_PER_RADIAN;
}

}  // namespace tavrix::test
