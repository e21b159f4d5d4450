// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A magnetometer correction learned from a whole recording. A magnet fixed
// to the unit, or iron the calibration record does not know, moves every
// reading by the same offset (and stretches it the same way) in sensor axes:
// as the unit turns, the readings lie on an ellipsoid instead of a sphere
// about zero, the field's strength seems to change with the orientation, and
// a filter can only shut the magnetometer out. With the whole recording at
// hand, the ellipsoid is fitted and mapped back onto a sphere, as a field
// calibration would; the correction is taken only when the readings cover the
// sphere of directions well enough and the corrected strength is far steadier
// than the recorded one, so a recording the calibration already fits is left
// as it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "calibration/ellipsoid_fit.hpp"
#include "calibration/sphere_coverage.hpp"

namespace tavrix::tool {

// Running mean and spread of the field's strength.
struct strength_spread {
    double count = 0;
    double sum = 0;
    double sum_squares = 0;
    void add(double strength);
    // Standard deviation over mean; 0 for fewer than two readings.
    double relative() const;
};

// What one pass over the recording's readings gathers.
struct field_survey {
    calib::quadric_sums sums;
    strength_spread recorded;
};

// One reading (calibrated units, sensor axes); one that is not finite or is
// zero is left out.
void survey_reading(field_survey& survey, const double mag[3]);

struct field_correction {
    calib::vec3d center{};
    calib::mat3d matrix = calib::IDENTITY3;
};

// The fitted correction when the readings allow one, else nothing.
std::optional<field_correction> fit_correction(const field_survey& survey);

// Which cells of the sphere of directions the readings reach.
struct direction_cover {
    std::array<std::uint8_t, calib::CELLS> cells{};
    void add(const double mag[3]);
    double share() const;  // 0..1
};

// Whether the correction is to be taken: `recorded` and `corrected` are the
// spreads of the same readings' strength before and after it, which it must
// make far steadier, and the corrected readings must reach enough of the
// sphere of directions for the fit to hold across all of them.
bool worth_correcting(const strength_spread& recorded, const strength_spread& corrected,
                      const direction_cover& corrected_directions);

// The reading mapped through the correction.
void correct_reading(const field_correction& correction, double mag[3]);

}  // namespace tavrix::tool
