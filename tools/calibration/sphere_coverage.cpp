// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/sphere_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/angle_units.hpp"

namespace tavrix::calib {

namespace {

// A unit component above this lies within 45 degrees of that axis.
constexpr double COS_45 = 0.7071067811865476;
// Directions whose spread across some axis is below this (variance of the
// unit vectors' component) turned about that axis only.
constexpr double ONE_AXIS_VARIANCE = 0.01;

}  // namespace

// The band is floor((z + 1) / 2 * BANDS), and the longitude is shifted into 0..2pi before it is
// split into SECTORS. For example, (1, 0, 0) has z = 0, so band 6, and longitude pi, so sector 12,
// giving cell 156. z = 1 or a longitude of exactly 2pi would land one step past the end, and the
// clamps pull that back to the last band or sector.
int cell_of(const vec3d& direction) {
    const vec3d n = (1.0 / norm(direction)) * direction;
    const int band = std::clamp(int(std::floor((n[2] + 1.0) / 2.0 * BANDS)), 0, BANDS - 1);
    const double longitude = std::atan2(n[1], n[0]) + geometry::HALF_TURN;  // 0..2pi
    const int sector = std::clamp(int(std::floor(longitude / (2.0 * geometry::HALF_TURN) * SECTORS)), 0, SECTORS - 1);
    return band * SECTORS + sector;
}

void keep_reading(reading_store& store, int cell, const kept_reading& reading) {
    // `seen` counts every reading the cell has had, and the slot cycles through the cell's
    // PER_CELL places. The 17th reading (n = 16) overwrites slot 0, so the latest 16 stay.
    const std::uint32_t n = store.seen[std::size_t(cell)]++;
    store.slots[std::size_t(cell) * reading_store::PER_CELL + n % reading_store::PER_CELL] = reading;
}

std::vector<kept_reading> kept_readings(const reading_store& store) {
    std::vector<kept_reading> out;
    for (int cell = 0; cell < CELLS; ++cell) {
        // Until a cell has had PER_CELL readings, only its first `seen` slots are filled. After
        // that, all slots are held, but not in arrival order.
        const int held = int(std::min<std::uint32_t>(store.seen[std::size_t(cell)], reading_store::PER_CELL));
        for (int i = 0; i < held; ++i) {
            out.push_back(store.slots[std::size_t(cell) * reading_store::PER_CELL + std::size_t(i)]);
        }
    }
    return out;
}

std::array<bool, CELLS> covered_cells(const std::vector<vec3d>& directions) {
    std::array<bool, CELLS> hit{};
    for (const vec3d& d : directions) {
        // Repeated cells just set the same flag again.
        hit[std::size_t(cell_of(d))] = true;
    }
    return hit;
}

double direction_spread(const std::vector<vec3d>& directions) {
    mat3d covariance{};
    vec3d mean{};
    for (const vec3d& d : directions) {
        const vec3d n = (1.0 / norm(d)) * d;
        mean = mean + n;
        for (int i = 0; i < 9; ++i) {
            covariance[i] += n[i / 3] * n[i % 3];
        }
    }
    const double count = double(directions.size());
    for (int i = 0; i < 9; ++i) {
        // The covariance is the mean of n n^T less the outer product of the mean direction with
        // itself.
        covariance[i] = covariance[i] / count - (mean[i / 3] / count) * (mean[i % 3] / count);
    }
    const symmetric_eigen spread = eigen_symmetric(covariance);
    // The smallest eigenvalue is the variance across the direction the readings vary least in.
    // Directions all in the xy plane, for example, give 0.
    return std::min({spread.values[0], spread.values[1], spread.values[2]});
}

double coverage(const std::vector<vec3d>& directions) {
    const std::array<bool, CELLS> hit = covered_cells(directions);
    // For example, 144 cells hit out of 288 gives 0.5.
    return double(std::count(hit.begin(), hit.end(), true)) / CELLS;
}

std::string missing_motion(const std::vector<vec3d>& directions) {
    static const char* const AXES[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    std::array<bool, 6> near{};
    mat3d scatter{};
    vec3d mean{};
    for (const vec3d& d : directions) {
        const vec3d n = (1.0 / norm(d)) * d;
        for (int axis = 0; axis < 3; ++axis) {
            // Flag 2 * axis marks the + side and 2 * axis + 1 the - side. Once set, a flag stays
            // set.
            near[std::size_t(2 * axis)] = near[std::size_t(2 * axis)] || n[axis] > COS_45;
            near[std::size_t(2 * axis + 1)] = near[std::size_t(2 * axis + 1)] || n[axis] < -COS_45;
        }
        mean = mean + n;
        for (int i = 0; i < 9; ++i) {
            scatter[i] += n[i / 3] * n[i % 3];
        }
    }
    std::string text;
    std::string never;
    for (int i = 0; i < 6; ++i) {
        if (!near[std::size_t(i)]) {
            never += (never.empty() ? "" : ", ") + std::string(AXES[i]);
        }
    }
    if (!never.empty()) {
        text = "the field never came near the unit's " + never + " axis";
        // With more than one axis listed, the closing "axis" (the last four characters) becomes
        // "axes". For example, "+x, -z axis" turns into "+x, -z axes".
        if (never.find(',') != std::string::npos) {
            text.replace(text.size() - 4, 4, "axes");
        }
    }
    // With a single direction the covariance is zero, which would always report a one-axis turn.
    if (directions.size() >= 2) {
        const double count = double(directions.size());
        mat3d covariance{};
        for (int i = 0; i < 9; ++i) {
            covariance[i] = scatter[i] / count - (mean[i / 3] / count) * (mean[i % 3] / count);
        }
        const symmetric_eigen e = eigen_symmetric(covariance);
        int smallest = 0;
        for (int i = 1; i < 3; ++i) {
            if (e.values[i] < e.values[smallest]) {
                smallest = i;
            }
        }
        // When the unit turns about one axis, the field's component along that axis barely
        // changes. The eigenvector of the smallest variance (below 0.01, a spread of about 0.1) is
        // then that axis.
        if (e.values[smallest] < ONE_AXIS_VARIANCE) {
            // This is column `smallest` of the eigenvector matrix.
            const vec3d axis = {e.vectors[smallest], e.vectors[3 + smallest], e.vectors[6 + smallest]};
            // The largest component in magnitude names the nearest sensor axis.
            int main = 0;
            for (int i = 1; i < 3; ++i) {
                if (std::fabs(axis[i]) > std::fabs(axis[main])) {
                    main = i;
                }
            }
            // snprintf cuts anything longer than the buffer.
            char buffer[200];
            std::snprintf(buffer, sizeof buffer,
                          "the unit turned about one axis only (%.2f, %.2f, %.2f in its own axes, near %c): also "
                          "tilt it and roll it over",
                          axis[0], axis[1], axis[2], "xyz"[main]);
            text += (text.empty() ? "" : "; ") + std::string(buffer);
        }
    }
    return text;
}

}  // namespace tavrix::calib
