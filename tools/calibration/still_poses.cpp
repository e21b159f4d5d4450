// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/still_poses.hpp"

#include <cmath>

namespace tavrix::calib {

namespace {

void add_to_run(sample_run& run, const still_sample& s) {
    run.mag = run.mag + s.mag;
    run.accel = run.accel + s.accel;
    for (int i = 0; i < 2; ++i) {
        run.gyro[i] += s.gyro[i];
        // gyro_dt is a rectangle sum of the volts times each sample's dt.
        run.gyro_dt[i] += s.gyro[i] * s.dt;
    }
    run.seconds += s.dt;
    ++run.count;
}

void add_run(sample_run& into, const sample_run& run) {
    into.mag = into.mag + run.mag;
    into.accel = into.accel + run.accel;
    for (int i = 0; i < 2; ++i) {
        into.gyro[i] += run.gyro[i];
        into.gyro_dt[i] += run.gyro_dt[i];
    }
    into.seconds += run.seconds;
    into.count += run.count;
}

bool fits_run(const sample_run& run, const still_sample& s) {
    if (run.count == 0) {
        return true;
    }
    // The sample is compared with the run's mean so far. Accel and gyro use absolute limits, while
    // the field limit is a share of the mean field's length.
    const double k = 1.0 / double(run.count);
    const vec3d mag = k * run.mag;
    return norm(k * run.accel - s.accel) < STILL_ACCEL_G && norm(mag - s.mag) < STILL_FIELD_SHARE * norm(mag) &&
           std::fabs(k * run.gyro[0] - s.gyro[0]) < STILL_GYRO_VOLTS &&
           std::fabs(k * run.gyro[1] - s.gyro[1]) < STILL_GYRO_VOLTS;
}

void close_run(still_detector& d) {
    sample_run& run = d.run;
    // A run long enough becomes a pose. Its moved_* values are the motion gathered since the
    // previous pose, and `follows` is false only for the first pose. A short run, or any run once
    // MAX_POSES is reached, is folded into `moving` as motion.
    if (run.count >= MIN_STILL_SAMPLES && d.poses.size() < MAX_POSES) {
        const double k = 1.0 / double(run.count);
        still_pose pose;
        pose.mag = k * run.mag;
        pose.accel = k * run.accel;
        pose.gyro[0] = k * run.gyro[0];
        pose.gyro[1] = k * run.gyro[1];
        pose.seconds = run.seconds;
        pose.follows = d.have_pose;
        pose.moved_gyro[0] = d.moving.gyro_dt[0];
        pose.moved_gyro[1] = d.moving.gyro_dt[1];
        pose.moved_seconds = d.moving.seconds;
        d.poses.push_back(pose);
        d.have_pose = true;
        // Clearing `moving` here makes the next pose's integral start at this pose.
        d.moving = sample_run{};
    } else {
        add_run(d.moving, run);
    }
    run = sample_run{};
}

}  // namespace

void add_still_sample(still_detector& detector, const still_sample& sample) {
    // The sample that breaks a run closes it and then starts the next run.
    if (!fits_run(detector.run, sample)) {
        close_run(detector);
    }
    add_to_run(detector.run, sample);
}

// Without this call, the last run would never become a pose.
void finish_still_poses(still_detector& detector) { close_run(detector); }

}  // namespace tavrix::calib
