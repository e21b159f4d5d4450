// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/magnet_segments.hpp"

#include <algorithm>
#include <cmath>

#include "records/record_clock.hpp"

namespace tavrix::tool {

using kalman::fit_sphere;
using kalman::magnet_sphere;
using kalman::MAX_RESIDUAL;
using kalman::offset_length;
using kalman::residual_of;
using kalman::sphere_fit;

namespace {

// Each window is fitted on its own.
constexpr double WINDOW_SECONDS = 4.0;
// Windows whose offsets differ by less than this share of the strength have
// the same magnet.
constexpr double SAME_OFFSET = 0.1;

double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool finite_nonzero(const double v[3]) {
    const double l = length(v);
    return std::isfinite(l) && l > 0.0;
}

}  // namespace

// Readings are dropped while the place's strength is not positive (NaN included) or the reading is
// zero or not finite. A window closes once it holds four seconds' worth of accepted readings.
void segment_finder::add(std::uint64_t index, const double mag[3]) {
    if (!(strength_ > 0.0) || !finite_nonzero(mag)) {
        return;
    }
    // The window starts at its first accepted reading, so skipped records never set its first
    // index.
    if (window_.sums.count == 0) {
        window_.first = index;
    }
    window_.sums.add(mag);
    window_.last = index;
    if (window_.sums.count >= WINDOW_SECONDS * RECORDS_PER_SECOND) {
        end_window();
    }
}

// A window is on the run's sphere when its residual there is under MAX_RESIDUAL and under half its
// residual on the place's sphere, which is centred at zero with radius squared strength squared.
// For example, a place residual of 0.03 needs a run residual below 0.015.
bool segment_finder::on_run_sphere(const sphere_sums& sums) const {
    const std::array<double, 4> place = {0.0, 0.0, 0.0, strength_ * strength_};
    const double off_run = residual_of(sums, run_fit_);
    return off_run < MAX_RESIDUAL && off_run < 0.5 * residual_of(sums, place);
}

void segment_finder::end_window() {
    // The window is copied and reset first, so the next add starts a fresh one whatever branch
    // returns.
    const window w = window_;
    window_ = window{};
    sphere_fit fit;
    if (fit_sphere(w.sums, fit) && magnet_sphere(fit, strength_)) {
        std::array<double, 4> d{};
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] = fit.theta[i] - run_fit_[i];
        }
        // A fitted magnet window whose offset moved by more than a tenth of the strength starts a
        // new run. For example, at strength 50 a move of 6 closes the run, since 6 > 5.
        if (run_open_ && offset_length(d) > SAME_OFFSET * strength_) {
            close_run();
        }
        if (run_open_) {
            extend_run(w);
        } else {
            open_run(w, fit.theta);
        }
        return;
    }
    if (run_open_ && on_run_sphere(w.sums)) {
        // Too little turn for a fit of its own, but on the run's sphere: the
        // magnet is still there.
        extend_run(w);
        return;
    }
    if (run_open_) {
        close_run();
    }
    // When the queue is full, the oldest window is shifted out, keeping the newest eight.
    if (pending_count_ == MAX_PENDING) {
        std::copy(pending_.begin() + 1, pending_.end(), pending_.begin());
        --pending_count_;
    }
    pending_[std::size_t(pending_count_++)] = w;
}

void segment_finder::open_run(const window& w, const std::array<double, 4>& theta) {
    run_open_ = true;
    run_ = w.sums;
    run_first_ = w.first;
    run_last_ = w.last;
    run_fit_ = theta;
    // The magnet may have come before the unit turned enough to show it.
    for (int k = pending_count_ - 1; k >= 0 && on_run_sphere(pending_[std::size_t(k)].sums); --k) {
        run_.add(pending_[std::size_t(k)].sums);
        run_first_ = pending_[std::size_t(k)].first;
    }
    pending_count_ = 0;
    sphere_fit whole;
    if (fit_sphere(run_, whole)) {
        run_fit_ = whole.theta;
    }
}

void segment_finder::extend_run(const window& w) {
    run_.add(w.sums);
    run_last_ = w.last;
    sphere_fit whole;
    // If the refit fails, the previous fit is kept.
    if (fit_sphere(run_, whole)) {
        run_fit_ = whole.theta;
    }
}

void segment_finder::finish() {
    // A last window shorter than four seconds is still judged.
    if (window_.sums.count > 0) {
        end_window();
    }
    if (run_open_) {
        close_run();
    }
}

void segment_finder::close_run() {
    run_open_ = false;
    pending_count_ = 0;
    sphere_fit whole;
    // A run is kept only if its whole fit still passes magnet_sphere and fewer than
    // MAX_MAGNET_SEGMENTS are stored. Otherwise it is dropped.
    if (segments_.size() < MAX_MAGNET_SEGMENTS && fit_sphere(run_, whole) && magnet_sphere(whole, strength_)) {
        segments_.push_back({run_first_, run_last_, {whole.theta[0], whole.theta[1], whole.theta[2]}});
    }
}

const magnet_segment* segment_at(const std::vector<magnet_segment>& segments, std::uint64_t index) {
    // Segments are pushed in record order and do not overlap, so only the last one starting at or
    // before index can hold it. For [10,20] and [30,40], index 25 lands on [10,20] and fails 25 ≤
    // 20.
    auto after = std::upper_bound(segments.begin(), segments.end(), index,
                                  [](std::uint64_t i, const magnet_segment& s) { return i < s.first; });
    if (after == segments.begin()) {
        return nullptr;
    }
    --after;
    return index <= after->last ? &*after : nullptr;
}

}  // namespace tavrix::tool
