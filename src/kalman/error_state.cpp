// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "kalman/error_state.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "geometry/angle_units.hpp"
#include "geometry/symmetric_inverse.hpp"

namespace tavrix::kalman {

namespace {

using matrix6 = double[STATE_SIZE][STATE_SIZE];

void symmetrize(matrix6& p) {
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = r + 1; c < STATE_SIZE; ++c) {
            const double mean = 0.5 * (p[r][c] + p[c][r]);
            p[r][c] = mean;
            p[c][r] = mean;
        }
    }
}

void add_process_noise(filter_state& f, double dt, double attitude_rate_noise, const filter_tuning& tuning) {
    const double attitude = attitude_rate_noise * attitude_rate_noise * dt;
    // No gyro measures x: its attitude noise is the integrated rate walk,
    // the rate state itself carries it.
    f.covariance[0][0] += attitude * 0.01;
    f.covariance[1][1] += attitude;
    f.covariance[2][2] += attitude;
    f.covariance[RATE_X][RATE_X] += tuning.rate_x_walk * tuning.rate_x_walk * dt;
    const double bias = tuning.bias_walk * tuning.bias_walk * dt;
    f.covariance[BIAS_Y][BIAS_Y] += bias;
    f.covariance[BIAS_Z][BIAS_Z] += bias;
}

}  // namespace

void start_filter(filter_state& f, const quaternion& orientation, const filter_tuning& tuning) {
    f.orientation = orientation;
    f.rate_x = 0.0;
    f.bias_y = 0.0;
    f.bias_z = 0.0;
    f.turn_speed = 0.0;
    for (auto& row : f.covariance) {
        std::fill(std::begin(row), std::end(row), 0.0);
    }
    const double a = tuning.initial_attitude * tuning.initial_attitude;
    f.covariance[0][0] = f.covariance[1][1] = f.covariance[2][2] = a;
    f.covariance[RATE_X][RATE_X] = tuning.initial_rate_x * tuning.initial_rate_x;
    f.covariance[BIAS_Y][BIAS_Y] = f.covariance[BIAS_Z][BIAS_Z] = tuning.initial_bias * tuning.initial_bias;
}

vector3 body_rate(const filter_state& f, double rate_y, double rate_z) {
    return {f.rate_x, rate_y - f.bias_y, rate_z - f.bias_z};
}

void propagate(filter_state& f, double rate_y, double rate_z, double dt, const filter_tuning& tuning) {
    const vector3 w = body_rate(f, rate_y, rate_z);
    // The peak falls no faster than a turning hand can stop.
    f.turn_speed = std::max(std::sqrt(w.y * w.y + w.z * w.z), f.turn_speed - tuning.turn_speed_fall * dt);
    f.orientation = normalized(multiply(f.orientation, rotation_quaternion(dt * w)));

    // Error transition: the attitude error turns against the step and takes
    // in the rate errors: d(theta) += dt * (d(rate_x), -d(bias_y), -d(bias_z)).
    // F = [[I - [w dt]x, G], [0, I]] with G = dt * diag(1, -1, -1).
    const double a[3][3] = {{1.0, w.z * dt, -w.y * dt}, {-w.z * dt, 1.0, w.x * dt}, {w.y * dt, -w.x * dt, 1.0}};
    const double g[3] = {dt, -dt, -dt};
    matrix6& p = f.covariance;
    // FP: rows 0..2 become A * P[0..2] + G * P[3..5]; rows 3..5 stay.
    double fp[STATE_SIZE][STATE_SIZE];
    for (int c = 0; c < STATE_SIZE; ++c) {
        for (int r = 0; r < 3; ++r) {
            fp[r][c] = a[r][0] * p[0][c] + a[r][1] * p[1][c] + a[r][2] * p[2][c] + g[r] * p[3 + r][c];
        }
        for (int r = 3; r < STATE_SIZE; ++r) {
            fp[r][c] = p[r][c];
        }
    }
    // (FP) F^T: columns the same way.
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = 0; c < 3; ++c) {
            p[r][c] = fp[r][0] * a[c][0] + fp[r][1] * a[c][1] + fp[r][2] * a[c][2] + fp[r][3 + c] * g[c];
        }
        for (int c = 3; c < STATE_SIZE; ++c) {
            p[r][c] = fp[r][c];
        }
    }
    add_process_noise(f, dt, tuning.gyro_noise, tuning);
    symmetrize(p);
    bound_state(f, tuning);
}

void propagate_blind(filter_state& f, double dt, const filter_tuning& tuning) {
    // Without rates the attitude may turn at any speed the unit can: a wide
    // noise, and nothing bounds rate x below the unit's own limit.
    f.turn_speed = tuning.rate_x_limit;
    add_process_noise(f, dt, tuning.rate_x_walk, tuning);
    f.covariance[0][0] += tuning.rate_x_walk * tuning.rate_x_walk * dt;
    bound_state(f, tuning);
}

void widen_attitude(filter_state& f, double variance, const filter_tuning& tuning) {
    for (int i = 0; i < 3; ++i) {
        f.covariance[i][i] += variance;
    }
    bound_state(f, tuning);
}

direction_update update_direction(filter_state& f, const vector3& measured, const vector3& predicted, double sigma,
                                  double gate, const vector3& spread, bool reject_beyond_gate) {
    // measured = predicted + [predicted]x * d(theta) + noise.
    const vector3& h = predicted;
    const double hx[3][3] = {{0.0, -h.z, h.y}, {h.z, 0.0, -h.x}, {-h.y, h.x, 0.0}};
    matrix6& p = f.covariance;
    direction_update answer{false, 0.0, dot(measured, predicted)};

    // PHt = P[:, 0..2] * hx^T (6x3); S = hx * P[0..2, 0..2] * hx^T + r I.
    double pht[STATE_SIZE][3];
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = 0; c < 3; ++c) {
            pht[r][c] = p[r][0] * hx[c][0] + p[r][1] * hx[c][1] + p[r][2] * hx[c][2];
        }
    }
    const double y[3] = {measured.x - h.x, measured.y - h.y, measured.z - h.z};
    double s[3][3];
    double inv[3][3];
    const double sp[3] = {spread.x, spread.y, spread.z};
    double noise = sigma * sigma;
    double scale = 1.0;
    // With a gate, an innovation further out than `gate` standard deviations
    // is taken as a disturbance: its noise grows until it sits on the gate, so
    // it still pulls, but no harder than one at the gate would.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                s[r][c] = hx[r][0] * pht[0][c] + hx[r][1] * pht[1][c] + hx[r][2] * pht[2][c] +
                          scale * ((r == c ? noise : 0.0) + sp[r] * sp[c]);
            }
        }
        if (!geometry::invert_symmetric(s, inv)) {
            return answer;
        }
        double nis = 0.0;
        for (int r = 0; r < 3; ++r) {
            nis += y[r] * (inv[r][0] * y[0] + inv[r][1] * y[1] + inv[r][2] * y[2]);
        }
        if (pass == 0) {
            answer.nis = nis;
        }
        if (gate <= 0.0 || pass == 1 || !(nis > gate * gate)) {
            break;
        }
        if (reject_beyond_gate) {
            return answer;
        }
        scale = nis / (gate * gate);
    }
    double k[STATE_SIZE][3];
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = 0; c < 3; ++c) {
            k[r][c] = pht[r][0] * inv[0][c] + pht[r][1] * inv[1][c] + pht[r][2] * inv[2][c];
        }
    }
    double dx[STATE_SIZE];
    for (int r = 0; r < STATE_SIZE; ++r) {
        dx[r] = k[r][0] * y[0] + k[r][1] * y[1] + k[r][2] * y[2];
    }
    // Joseph form, P = (I - KH) P (I - KH)^T + K R K^T: symmetric and positive
    // definite whatever the rounding, where P - KHP can lose both. H touches
    // the attitude columns only, so I - KH differs from I in columns 0..2.
    double kh[STATE_SIZE][3];
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = 0; c < 3; ++c) {
            kh[r][c] = k[r][0] * hx[0][c] + k[r][1] * hx[1][c] + k[r][2] * hx[2][c];
        }
    }
    double ks[STATE_SIZE];
    for (int r = 0; r < STATE_SIZE; ++r) {
        ks[r] = k[r][0] * sp[0] + k[r][1] * sp[1] + k[r][2] * sp[2];
    }
    double ap[STATE_SIZE][STATE_SIZE];
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = 0; c < STATE_SIZE; ++c) {
            ap[r][c] = p[r][c] - (kh[r][0] * p[0][c] + kh[r][1] * p[1][c] + kh[r][2] * p[2][c]);
        }
    }
    for (int r = 0; r < STATE_SIZE; ++r) {
        for (int c = r; c < STATE_SIZE; ++c) {
            const double v =
                ap[r][c] - (ap[r][0] * kh[c][0] + ap[r][1] * kh[c][1] + ap[r][2] * kh[c][2]) +
                scale * (noise * (k[r][0] * k[c][0] + k[r][1] * k[c][1] + k[r][2] * k[c][2]) + ks[r] * ks[c]);
            p[r][c] = v;
            p[c][r] = v;
        }
    }

    // A correction is a small turn: (1, dx/2) normalised is its quaternion to
    // third order, without the trigonometry.
    f.orientation = normalized(multiply(f.orientation, {1.0, 0.5 * dx[0], 0.5 * dx[1], 0.5 * dx[2]}));
    f.rate_x += dx[RATE_X];
    f.bias_y += dx[BIAS_Y];
    f.bias_z += dx[BIAS_Z];
    answer.applied = true;
    return answer;
}

void bound_state(filter_state& f, const filter_tuning& tuning) {
    // A hand rarely turns about one axis alone: a fast rate x comes with a
    // fast measured turn about y and z. Without the bound, the direction
    // updates of a fast turn overshoot rate x far beyond what the unit did.
    const double rate_x_limit =
        std::min(tuning.rate_x_limit, tuning.rate_x_floor + tuning.rate_x_per_turn * f.turn_speed);
    f.rate_x = std::clamp(f.rate_x, -rate_x_limit, rate_x_limit);
    f.bias_y = std::clamp(f.bias_y, -tuning.bias_limit, tuning.bias_limit);
    f.bias_z = std::clamp(f.bias_z, -tuning.bias_limit, tuning.bias_limit);
    // A variance beyond what the state can be off by says nothing more; it
    // is scaled back with its row and column, which keeps P positive definite.
    const double attitude = geometry::HALF_TURN * geometry::HALF_TURN;
    const double limits[STATE_SIZE] = {attitude,
                                       attitude,
                                       attitude,
                                       4.0 * tuning.rate_x_limit * tuning.rate_x_limit,
                                       4.0 * tuning.bias_limit * tuning.bias_limit,
                                       4.0 * tuning.bias_limit * tuning.bias_limit};
    matrix6& p = f.covariance;
    for (int i = 0; i < STATE_SIZE; ++i) {
        if (p[i][i] > limits[i]) {
            const double scale = std::sqrt(limits[i] / p[i][i]);
            for (int j = 0; j < STATE_SIZE; ++j) {
                p[i][j] *= scale;
                p[j][i] *= scale;
            }
        }
    }
}

double variance_about(const filter_state& f, const vector3& axis) {
    const double u[3] = {axis.x, axis.y, axis.z};
    double sum = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            sum += u[r] * f.covariance[r][c] * u[c];
        }
    }
    return sum;
}

double attitude_uncertainty(const filter_state& f) {
    return std::sqrt(f.covariance[0][0] + f.covariance[1][1] + f.covariance[2][2]);
}

bool looks_sound(const filter_state& f) {
    const quaternion& q = f.orientation;
    bool sound = std::isfinite(q.w + q.x + q.y + q.z) && std::isfinite(f.rate_x + f.bias_y + f.bias_z);
    for (int i = 0; i < STATE_SIZE; ++i) {
        sound = sound && f.covariance[i][i] > 0.0 && std::isfinite(f.covariance[i][i]);
    }
    return sound;
}

bool is_sound(const filter_state& f) {
    const quaternion& q = f.orientation;
    const double q_norm = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    if (!(std::fabs(q_norm - 1.0) < 1e-6) || !std::isfinite(f.rate_x) || !std::isfinite(f.bias_y) ||
        !std::isfinite(f.bias_z)) {
        return false;
    }
    // Positive definite when its LDL^T factors exist with every D above zero;
    // NaN fails every test.
    double l[STATE_SIZE][STATE_SIZE] = {};
    double d[STATE_SIZE];
    for (int c = 0; c < STATE_SIZE; ++c) {
        double v = f.covariance[c][c];
        for (int k = 0; k < c; ++k) {
            v -= l[c][k] * l[c][k] * d[k];
        }
        if (!(v > 0.0) || !std::isfinite(v)) {
            return false;
        }
        d[c] = v;
        for (int r = c + 1; r < STATE_SIZE; ++r) {
            double w = f.covariance[r][c];
            for (int k = 0; k < c; ++k) {
                w -= l[r][k] * l[c][k] * d[k];
            }
            l[r][c] = w / v;
        }
    }
    return true;
}

}  // namespace tavrix::kalman
