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
#include "smoothing/strength_histogram.hpp"

namespace tavrix::tool {

// The ellipsoid's sums over the readings (calibrated units, sensor axes)
// whose strength lies within a factor 2 of the recording's median `median`:
// noise on the line, which may bring readings of any size, is kept out of
// the fit.
void survey_reading(calib::quadric_sums& sums, double median, const double mag[3]);

struct field_correction {
    calib::vec3d center{};
    calib::mat3d matrix = calib::IDENTITY3;
};

// The fitted correction when the readings allow one, else nothing.
std::optional<field_correction> fit_correction(const calib::quadric_sums& sums);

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
bool worth_correcting(const strength_histogram& recorded, const strength_histogram& corrected,
                      const direction_cover& corrected_directions);

// The reading mapped through the correction.
void correct_reading(const field_correction& correction, double mag[3]);

}  // namespace tavrix::tool
