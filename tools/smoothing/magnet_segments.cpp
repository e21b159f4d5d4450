// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/magnet_segments.hpp"

#include <algorithm>
#include <cmath>

#include "calibration/small_matrix.hpp"
#include "records/record_clock.hpp"

namespace tavrix::tool {

namespace {

// Each window is fitted on its own.
constexpr double WINDOW_SECONDS = 4.0;
// Windows whose offsets differ by less than this share of the strength have
// the same magnet.
constexpr double SAME_OFFSET = 0.1;
// What a fit must show to be taken.
constexpr double RADIUS_TOLERANCE = 0.15;  // its sphere's radius against the place's strength
constexpr double MAX_RESIDUAL = 0.03;      // RMS of the readings' strength off that sphere, relative
constexpr double MIN_SPREAD = 0.01;        // the least variance of the readings' directions about the centre
constexpr double MIN_OFFSET = 0.1;         // an offset below this share of the strength is not worth taking

double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool usable(const double v[3]) {
    const double l = length(v);
    return std::isfinite(l) && l > 0.0;
}

// Solves the 4x4 system a x = b by elimination with partial pivoting.
bool solve4(std::array<std::array<double, 5>, 4> a, std::array<double, 4>& x) {
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            pivot = std::fabs(a[r][c]) > std::fabs(a[pivot][c]) ? r : pivot;
        }
        std::swap(a[c], a[pivot]);
        if (!(std::fabs(a[c][c]) > 1e-300)) {
            return false;
        }
        for (int r = c + 1; r < 4; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 5; ++k) {
                a[r][k] -= f * a[c][k];
            }
        }
    }
    for (int r = 3; r >= 0; --r) {
        double v = a[r][4];
        for (int k = r + 1; k < 4; ++k) {
            v -= a[r][k] * x[k];
        }
        x[r] = v / a[r][r];
    }
    return std::isfinite(x[0] + x[1] + x[2] + x[3]);
}

// The sphere through the readings: |m|^2 = 2 m.b + c.
struct sphere_fit {
    std::array<double, 4> theta{};  // b, c
    double radius = 0;
    double residual = 0;  // RMS of the readings' distance from it, relative
    double least = 0;     // the least variance of the readings' directions
};

// The RMS relative distance of the readings from the sphere `theta`, from
// the sums alone: |m|^2 - 2 m.b - c = |m - b|^2 - r^2, about 2 r^2 times the
// relative distance.
double residual_of(const sphere_sums& s, const std::array<double, 4>& theta) {
    const double r2 = theta[3] + theta[0] * theta[0] + theta[1] * theta[1] + theta[2] * theta[2];
    if (!(s.count > 0) || !(r2 > 0.0)) {
        return INFINITY;
    }
    // sum (y - x.theta)^2 with x = (2m, 1).
    double xy = s.y * theta[3];
    double xx = s.count * theta[3] * theta[3];
    for (int r = 0; r < 3; ++r) {
        xy += 2.0 * theta[std::size_t(r)] * s.my[std::size_t(r)];
        xx += 4.0 * theta[3] * theta[std::size_t(r)] * s.m[std::size_t(r)];
        for (int c = 0; c < 3; ++c) {
            xx += 4.0 * theta[std::size_t(r)] * theta[std::size_t(c)] * s.mm[std::size_t(3 * r + c)];
        }
    }
    const double squares = std::fmax(0.0, s.yy - 2.0 * xy + xx);
    return std::sqrt(squares / s.count) / (2.0 * r2);
}

bool fit_sphere(const sphere_sums& s, sphere_fit& fit) {
    const double n = s.count;
    if (n < 10) {
        return false;
    }
    std::array<std::array<double, 5>, 4> a{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            a[std::size_t(r)][std::size_t(c)] = 4.0 * s.mm[std::size_t(3 * r + c)];
        }
        a[std::size_t(r)][3] = 2.0 * s.m[std::size_t(r)];
        a[3][std::size_t(r)] = 2.0 * s.m[std::size_t(r)];
        a[std::size_t(r)][4] = 2.0 * s.my[std::size_t(r)];
    }
    a[3][3] = n;
    a[3][4] = s.y;
    if (!solve4(a, fit.theta)) {
        return false;
    }
    const double r2 =
        fit.theta[3] + fit.theta[0] * fit.theta[0] + fit.theta[1] * fit.theta[1] + fit.theta[2] * fit.theta[2];
    if (!(r2 > 0.0)) {
        return false;
    }
    fit.radius = std::sqrt(r2);
    fit.residual = residual_of(s, fit.theta);
    // The directions' spread about the centre is the readings' covariance
    // over r^2, whatever the offset.
    calib::mat3d spread;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            spread[std::size_t(3 * r + c)] =
                (s.mm[std::size_t(3 * r + c)] / n - (s.m[std::size_t(r)] / n) * (s.m[std::size_t(c)] / n)) / r2;
        }
    }
    const calib::symmetric_eigen e = calib::eigen_symmetric(spread);
    fit.least = std::fmin(e.values.x, std::fmin(e.values.y, e.values.z));
    return true;
}

double offset_length(const std::array<double, 4>& theta) {
    return std::sqrt(theta[0] * theta[0] + theta[1] * theta[1] + theta[2] * theta[2]);
}

// A sphere of the place's strength about an offset worth taking, closely
// fitted and turned through enough directions to fix its centre.
bool magnet_sphere(const sphere_fit& fit, double strength) {
    return std::fabs(fit.radius / strength - 1.0) < RADIUS_TOLERANCE && fit.residual < MAX_RESIDUAL &&
           fit.least > MIN_SPREAD && offset_length(fit.theta) > MIN_OFFSET * strength;
}

}  // namespace

void sphere_sums::add(const double mag[3]) {
    const double q = mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2];
    count += 1;
    y += q;
    yy += q * q;
    for (int r = 0; r < 3; ++r) {
        m[std::size_t(r)] += mag[r];
        my[std::size_t(r)] += mag[r] * q;
        for (int c = 0; c < 3; ++c) {
            mm[std::size_t(3 * r + c)] += mag[r] * mag[c];
        }
    }
}

void sphere_sums::add(const sphere_sums& other) {
    count += other.count;
    y += other.y;
    yy += other.yy;
    for (std::size_t i = 0; i < 3; ++i) {
        m[i] += other.m[i];
        my[i] += other.my[i];
    }
    for (std::size_t i = 0; i < 9; ++i) {
        mm[i] += other.mm[i];
    }
}

void segment_finder::add(std::uint64_t index, const double mag[3]) {
    if (!(strength_ > 0.0) || !usable(mag)) {
        return;
    }
    if (window_.sums.count == 0) {
        window_.first = index;
    }
    window_.sums.add(mag);
    window_.last = index;
    if (window_.sums.count >= WINDOW_SECONDS * RECORDS_PER_SECOND) {
        end_window();
    }
}

bool segment_finder::on_run_sphere(const sphere_sums& sums) const {
    const std::array<double, 4> place = {0.0, 0.0, 0.0, strength_ * strength_};
    const double off_run = residual_of(sums, run_fit_);
    return off_run < MAX_RESIDUAL && off_run < 0.5 * residual_of(sums, place);
}

void segment_finder::end_window() {
    const window w = window_;
    window_ = window{};
    sphere_fit fit;
    if (fit_sphere(w.sums, fit) && magnet_sphere(fit, strength_)) {
        std::array<double, 4> d{};
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] = fit.theta[i] - run_fit_[i];
        }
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
    if (fit_sphere(run_, whole)) {
        run_fit_ = whole.theta;
    }
}

void segment_finder::finish() {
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
    if (segments_.size() < MAX_MAGNET_SEGMENTS && fit_sphere(run_, whole) && magnet_sphere(whole, strength_)) {
        segments_.push_back({run_first_, run_last_, {whole.theta[0], whole.theta[1], whole.theta[2]}});
    }
}

const magnet_segment* segment_at(const std::vector<magnet_segment>& segments, std::uint64_t index) {
    auto after = std::upper_bound(segments.begin(), segments.end(), index,
                                  [](std::uint64_t i, const magnet_segment& s) { return i < s.first; });
    if (after == segments.begin()) {
        return nullptr;
    }
    --after;
    return index <= after->last ? &*after : nullptr;
}

}  // namespace tavrix::tool
