// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The stretches of a recording in which the unit was held still, found as
// the records stream past: each gives one pose (the mean of the field
// sensors and the gyro levels) and the gyro integral of the motion that led
// to it from the pose before.
#pragma once

#include <cstddef>
#include <vector>

#include "calibration/small_matrix.hpp"

namespace tavrix::calib {

// One sample as the detector sees it: the field sensors through the old
// calibration, the two gyro channels in volts (x: channel 6, y: channel 5)
// and the time since the previous sample.
struct still_sample {
    vec3d mag{};
    vec3d accel{};
    double gyro[2]{};
    double dt = 0;
};

struct still_pose {
    vec3d mag{};
    vec3d accel{};
    double gyro[2]{};        // mean levels while still, volts
    double seconds = 0;      // how long it was held
    bool follows = false;    // the motion since the pose before it was all seen
    double moved_gyro[2]{};  // integral of the gyro volts over that motion, volt-seconds
    double moved_seconds = 0;
};

// Sums over a run of samples.
struct sample_run {
    vec3d mag{};
    vec3d accel{};
    double gyro[2]{};
    double gyro_dt[2]{};  // integral of the volts over the run
    double seconds = 0;
    std::size_t count = 0;
};

struct still_detector {
    sample_run run;     // the samples since the last change
    sample_run moving;  // the samples since the last pose
    bool have_pose = false;
    std::vector<still_pose> poses;  // at most MAX_POSES
};

// A sample that moves the mean of the run it joins by less than these stays
// in the run; a run of MIN_STILL_SAMPLES or more is a pose.
constexpr double STILL_ACCEL_G = 0.015;
constexpr double STILL_FIELD_SHARE = 0.015;
constexpr double STILL_GYRO_VOLTS = 0.006;
constexpr std::size_t MIN_STILL_SAMPLES = 120;  // 0.75 s
constexpr std::size_t MAX_POSES = 400;

void add_still_sample(still_detector& detector, const still_sample& sample);
// Closes the run at the end of the recording.
void finish_still_poses(still_detector& detector);

}  // namespace tavrix::calib
