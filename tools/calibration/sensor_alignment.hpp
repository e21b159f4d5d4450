// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The magnetometer's axes against the accelerometer's. An ellipsoid fit sees
// only the field's strength, so it leaves the magnetometer's axes where the
// old record put them; a board re-seated, or a record made for another unit,
// leaves them turned by a degree or three. The angle between the field and
// gravity (the dip) is the same however the unit is held, so the turn that
// makes it the same over still poses in many directions is the one between
// the two sensors.
//
// With m the field's and a gravity's unit direction in one pose and R the
// turn sought, dot(R m, a) = c for every pose. A small turn d more changes
// dot(R m, a) by d . (R m x a), so Gauss-Newton steps on (d, c) solve it;
// R m x a points east, and the steps see every axis of d only when the poses
// point east in many sensor directions.
#pragma once

#include <string>
#include <vector>

#include "calibration/small_matrix.hpp"
#include "geometry/angle_units.hpp"

namespace tavrix::calib {

using geometry::DEGREES_PER_RADIAN;
// A turn between still poses measures a gyro when it is at least this large,
// short of a half turn (beyond, the rotation between the poses is
// ambiguous), and about one axis: within 14 degrees of it.
constexpr double MIN_TURN_RADIANS = 0.5;
constexpr double MAX_TURN_RADIANS = 2.9;
constexpr double AXIS_ALIGNMENT = 0.97;

struct alignment_fit {
    bool measured = false;
    std::string why_not;     // the motion that would let it be measured
    mat3d turn = IDENTITY3;  // the magnetometer's axes in the accelerometer's: h = turn m
    double angle_deg = 0;
    vec3d axis{};  // unit, sensor axes
};

// `fields` and `ups`: the corrected field and gravity of each still pose.
alignment_fit fit_magnetometer_alignment(const std::vector<vec3d>& fields, const std::vector<vec3d>& ups,
                                         std::size_t min_poses);

// The gyros' axes against the accelerometer's. Gyro x (channel 6) turns
// about the sensor's z, gyro y (channel 5) about its y, and the library takes
// them so; the accelerometer's axes, made from still poses alone, can sit a
// degree or so off them (no still pose tells a turn of the whole sensor
// apart). Between two still poses the field and gravity give the turn t in
// the accelerometer's axes, each gyro its integral I; with G the turn sought
// and s the scales, s_x I_x = (G t)_z and s_y I_y = (G t)_y. For small G = I
// + [g]x, (G t)_z = t_z + g . (t x z): linear in (g, s_x, s_y). A turn about
// z alone shows nothing of g about y, so the turns must go about all three
// axes; turns the gyros did not follow (a tumble: its integral is no turn
// vector) are left out by their misfit.
struct pose_turn {
    vec3d turn{};          // axis times angle, radians, in the accelerometer's axes
    double integral[2]{};  // volt-seconds less the zero level: gyro x, gyro y
    double seconds = 0;    // how long the turn took
};

struct gyro_axes_fit {
    bool measured = false;
    std::string why_not;
    mat3d turn = IDENTITY3;  // the accelerometer's axes onto the gyros': body = turn accel
    double angle_deg = 0;
    vec3d axis{};
};

gyro_axes_fit fit_gyro_axes(const std::vector<pose_turn>& turns, const double (&scales)[2]);

// "2.4 degrees about z" (or about a direction in between the axes).
std::string turn_text(double angle_deg, const vec3d& axis);

}  // namespace tavrix::calib
