// The error-state Kalman filter: the orientation as a quaternion, beside it
// the unmeasured rate about sensor x and the biases of the y and z gyros, with
// the covariance of their six errors (attitude error as a small turn in
// sensor axes, then rate x, bias y, bias z).
#pragma once

#include "geometry/quaternion.hpp"
#include "kalman/tuning.hpp"

namespace tavrix::kalman {

// Vectors, quaternions and rotations are the shared double-precision geometry.
using namespace geometry;

constexpr int STATE_SIZE = 6;
constexpr int RATE_X = 3;
constexpr int BIAS_Y = 4;
constexpr int BIAS_Z = 5;

struct filter_state {
    quaternion orientation;  // sensor to field
    double rate_x;           // rad/s
    double bias_y;           // rad/s
    double bias_z;           // rad/s
    double covariance[STATE_SIZE][STATE_SIZE];
};

// A fresh filter at `orientation`, rate x and biases zero.
void start_filter(filter_state& f, const quaternion& orientation, const filter_tuning& tuning);

// The body rate the filter integrates: its rate x and the measured rates
// less their biases.
vector3 body_rate(const filter_state& f, double rate_y, double rate_z);

// One time step of dt seconds with the measured rates.
void propagate(filter_state& f, double rate_y, double rate_z, double dt, const filter_tuning& tuning);

// The covariance grows for dt seconds without a usable rate measurement.
void propagate_blind(filter_state& f, double dt, const filter_tuning& tuning);

// A unit direction measured in sensor axes against the filter's prediction
// `predicted` (also in sensor axes, unit length), with isotropic noise
// `sigma` per component. A `gate` above 0 bounds the pull of an innovation
// beyond that many standard deviations.
void update_direction(filter_state& f, const vector3& measured, const vector3& predicted, double sigma,
                      double gate = 0.0);

// The 1-sigma total attitude error, radians.
double attitude_uncertainty(const filter_state& f);

bool is_finite(const filter_state& f);

}  // namespace tavrix::kalman
