// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// How much of the sphere of directions a set of readings covers, and the
// bounded set of readings the fit keeps for its checks.
//
// The sphere is cut into cells of equal area: BANDS bands of equal height in
// z (by Archimedes' hat-box theorem, equal heights are equal areas), each cut
// into SECTORS equal sectors of longitude. Coverage is the share of cells
// that hold at least one direction.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/small_matrix.hpp"

namespace tavrix::calib {

constexpr int BANDS = 12;
constexpr int SECTORS = 24;
constexpr int CELLS = BANDS * SECTORS;  // each about 12 by 15 degrees

// The cell of a direction (need not be of unit length; not zero).
int cell_of(const vec3d& direction);

// A reading as the fit keeps it: both field sensors in the record's units
// (through the old calibration) and when it came.
struct kept_reading {
    vec3d mag{};
    vec3d accel{};
    double time_s = 0;
};

// At most PER_CELL readings per cell, the latest ones: memory stays bounded
// however long the recording, and the readings stay spread over the sphere.
struct reading_store {
    static constexpr int PER_CELL = 16;
    std::vector<kept_reading> slots = std::vector<kept_reading>(std::size_t(CELLS) * PER_CELL);
    std::array<std::uint32_t, CELLS> seen{};
};

void keep_reading(reading_store& store, int cell, const kept_reading& reading);
// The readings kept, in no particular order.
std::vector<kept_reading> kept_readings(const reading_store& store);

// The cells holding one of `directions`, band by band from -z up, each band
// by longitude from -180 degrees.
std::array<bool, CELLS> covered_cells(const std::vector<vec3d>& directions);

// The smallest variance of the unit directions' components: near 0 when
// they all lie in one plane or round one direction, 1/3 when they fill the
// sphere evenly.
double direction_spread(const std::vector<vec3d>& directions);

// Share (0..1) of cells holding one of `directions`.
double coverage(const std::vector<vec3d>& directions);

// What the directions lack, for a person to act on: the sensor axes the field
// never came near (within 45 degrees), and, when the directions lie in a band
// around one axis (the unit turned about that axis only), that axis. Empty
// when nothing is missing.
std::string missing_motion(const std::vector<vec3d>& directions);

}  // namespace tavrix::calib
