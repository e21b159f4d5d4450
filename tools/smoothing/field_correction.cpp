// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/field_correction.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavrix::tool {

namespace {

// The share of the sphere's cells the corrected readings must reach. The
// correction serves only the recording's own readings, so a patch of the
// sphere is enough when the fit makes their strength steady (the simulator's
// distorted recordings reach 9 %, the published trials 35 % and more); a
// fit to a line of directions is not.
constexpr double MIN_COVERAGE = 0.05;
// A recorded strength steadier than this needs no correction: the
// calibration record fits (noise and an uneven room give about 1 to 2 %).
constexpr double STEADY_SPREAD = 0.04;
// The correction must at least halve the spread.
constexpr double MIN_IMPROVEMENT = 0.5;

bool usable(const double mag[3]) {
    const double length = std::sqrt(mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2]);
    return std::isfinite(length) && length > 0.0;
}

}  // namespace

void survey_reading(calib::quadric_sums& sums, double median, const double mag[3]) {
    if (!usable(mag)) {
        return;
    }
    const calib::vec3d x = {mag[0], mag[1], mag[2]};
    const double strength = calib::norm(x);
    if (strength > 0.5 * median && strength < 2.0 * median) {
        calib::add_reading(sums, x);
    }
}

std::optional<field_correction> fit_correction(const calib::quadric_sums& sums) {
    std::string why;
    const std::optional<calib::ellipsoid> e = calib::fit_ellipsoid(sums, why);
    if (!e) {
        return std::nullopt;
    }
    field_correction correction;
    correction.center = e->center;
    correction.matrix = calib::sphere_correction(*e, calib::volume_radius(*e));
    for (const double v : correction.matrix) {
        if (!std::isfinite(v)) {
            return std::nullopt;
        }
    }
    if (!std::isfinite(correction.center.x + correction.center.y + correction.center.z)) {
        return std::nullopt;
    }
    return correction;
}

void direction_cover::add(const double mag[3]) {
    if (usable(mag)) {
        cells[std::size_t(calib::cell_of({mag[0], mag[1], mag[2]}))] = 1;
    }
}

double direction_cover::share() const {
    int covered = 0;
    for (const std::uint8_t cell : cells) {
        covered += cell;
    }
    return double(covered) / calib::CELLS;
}

bool worth_correcting(const strength_histogram& recorded, const strength_histogram& corrected,
                      const direction_cover& corrected_directions) {
    return recorded.relative_spread() > STEADY_SPREAD &&
           corrected.relative_spread() < MIN_IMPROVEMENT * recorded.relative_spread() &&
           corrected_directions.share() >= MIN_COVERAGE;
}

void correct_reading(const field_correction& correction, double mag[3]) {
    if (!usable(mag)) {
        return;
    }
    const calib::vec3d x = {mag[0] - correction.center.x, mag[1] - correction.center.y, mag[2] - correction.center.z};
    const calib::vec3d y = calib::multiply(correction.matrix, x);
    mag[0] = y.x;
    mag[1] = y.y;
    mag[2] = y.z;
}

}  // namespace tavrix::tool
