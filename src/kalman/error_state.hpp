// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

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
    double turn_speed;       // rad/s, the recent peak of the measured turn about y and z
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

// The attitude variance grows by `variance` on every axis: time passed
// without any measurement of the turn.
void widen_attitude(filter_state& f, double variance, const filter_tuning& tuning);

// What one direction update did: whether it was applied, and how far the
// measurement lay from the prediction (its normalised innovation squared
// with the nominal noise, and the cosine of the angle between them).
struct direction_update {
    bool applied;
    double nis;
    double cosine;
};

// A unit direction measured in sensor axes against the filter's prediction
// `predicted` (also in sensor axes, unit length), with isotropic noise
// `sigma` per component. A `gate` above 0 bounds the pull of an innovation
// beyond that many standard deviations. `spread` adds noise along one
// direction (its length the standard deviation there) on top of the isotropic
// part. With `reject_beyond_gate`, an innovation beyond the gate is not used
// at all (answer.applied false): the caller doubts the reading is what it
// seems. The covariance update is Joseph's form, which keeps it symmetric and
// positive definite.
direction_update update_direction(filter_state& f, const vector3& measured, const vector3& predicted, double sigma,
                                  double gate = 0.0, const vector3& spread = {0.0, 0.0, 0.0},
                                  bool reject_beyond_gate = false);

// Holds the rate x, the biases and the variances within what the unit can do;
// the rate x also within what the measured turn about y and z makes likely.
void bound_state(filter_state& f, const filter_tuning& tuning);

// The variance of the attitude error about `axis` (sensor axes, unit length).
double variance_about(const filter_state& f, const vector3& axis);

// The 1-sigma total attitude error, radians.
double attitude_uncertainty(const filter_state& f);

// The quick test after each update: the state finite and the variances
// positive.
bool looks_sound(const filter_state& f);

// The whole test, once a record: every number finite, the orientation of unit
// length and the covariance positive definite.
bool is_sound(const filter_state& f);

}  // namespace tavrix::kalman
