// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Stretches of a recording where a magnet rode with the unit. Fixed to the
// unit, a magnet adds the same field in sensor axes to every reading: while
// the unit turns, the readings lie on a sphere of the place's own strength
// about that offset instead of about zero. A live filter can only shut the
// magnetometer out for such a stretch and ride on its gyros (with no rate
// about x, a heading soon lost); with the whole stretch at hand, its offset is
// fitted and taken off, and the magnetometer keeps the heading.
//
// A stretch is a run of windows whose readings lie on one sphere about an
// offset well away from zero; its offset is taken only when the readings turn
// through enough directions, lie on that sphere closely and its radius is the
// place's own strength (the median over the recording).
// A magnet that stays in the room while the unit moves past it fails those
// tests and is left to the filters.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kalman/sphere_fit.hpp"

namespace tavrix::tool {

struct magnet_segment {
    std::uint64_t first;  // record indexes, inclusive
    std::uint64_t last;
    std::array<double, 3> offset;  // taken off every reading of the stretch
};

using kalman::sphere_sums;

// At most this many stretches a recording (memory stays fixed); later ones
// are left to the filters.
constexpr std::size_t MAX_MAGNET_SEGMENTS = 4096;

// Finds the stretches as the readings come, in record order. The readings
// are cut into windows of a few seconds, each fitted on its own; a run of
// windows whose spheres share an offset (with windows before and between
// that turned too little for a fit of their own but lie on the run's sphere
// rather than on the place's) is one stretch, fitted again as a whole.
class segment_finder {
public:
    // `strength`: the place's own, the median of the recording's readings.
    explicit segment_finder(double strength) : strength_(strength) {}
    void add(std::uint64_t index, const double mag[3]);
    // Closes the last stretch; then segments() is complete.
    void finish();
    const std::vector<magnet_segment>& segments() const { return segments_; }

private:
    struct window {
        sphere_sums sums;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    // Windows before a run that turned too little for a fit of their own.
    static constexpr int MAX_PENDING = 8;

    void end_window();
    void open_run(const window& w, const std::array<double, 4>& theta);
    void extend_run(const window& w);
    void close_run();
    bool on_run_sphere(const sphere_sums& sums) const;
    double strength_;
    window window_;
    std::array<window, MAX_PENDING> pending_{};  // oldest first
    int pending_count_ = 0;
    bool run_open_ = false;
    sphere_sums run_;
    std::array<double, 4> run_fit_{};  // offset and c of the run's sphere so far
    std::uint64_t run_first_ = 0;
    std::uint64_t run_last_ = 0;
    std::vector<magnet_segment> segments_;
};

// The offset for record `index`, or nullptr outside every stretch.
const magnet_segment* segment_at(const std::vector<magnet_segment>& segments, std::uint64_t index);

}  // namespace tavrix::tool
