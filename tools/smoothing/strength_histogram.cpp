// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/strength_histogram.hpp"

#include <algorithm>
#include <cmath>

namespace tavrix::tool {

namespace {

constexpr double LOWEST = 1e-6;
constexpr double STEP = 1.005;
// A deviation counts for no more than this share of the median.
constexpr double DEVIATION_CAP = 0.5;
// The mean absolute deviation of a Gaussian in standard deviations.
constexpr double GAUSSIAN_MEAN_DEVIATION = 0.7979;

}  // namespace

void strength_histogram::add(double strength) {
    if (!std::isfinite(strength) || !(strength > 0.0)) {
        return;
    }
    // The bin's index is the number of 0.5 % steps from LOWEST to the strength, rounded down, so
    // 1e-6 falls in bin 0.
    const double bin = std::floor(std::log(strength / LOWEST) / std::log(STEP));
    // Strengths beyond either end are counted in the first or last bin rather than dropped.
    bins_[std::size_t(std::clamp(bin, 0.0, double(BINS - 1)))] += 1;
    count_ += 1;
}

double strength_histogram::quantile(double q) const {
    if (count_ == 0) {
        return 0.0;
    }
    const double wanted = q * double(count_);
    std::uint64_t seen = 0;
    // If rounding leaves `wanted` above the running count, the last bin is the answer.
    int bin = BINS - 1;
    for (int i = 0; i < BINS; ++i) {
        seen += bins_[std::size_t(i)];
        if (double(seen) >= wanted) {
            bin = i;
            break;
        }
    }
    // The bin's geometric middle lies within about 0.25 % of any strength counted in it.
    return LOWEST * std::pow(STEP, bin + 0.5);
}

double strength_histogram::relative_spread() const {
    const double median = quantile(0.5);
    if (!(median > 0.0)) {
        return 0.0;
    }
    double sum = 0.0;
    for (int i = 0; i < BINS; ++i) {
        if (bins_[std::size_t(i)] > 0) {
            const double strength = LOWEST * std::pow(STEP, i + 0.5);
            // The capped share keeps a burst of huge readings from outweighing the rest.
            sum += double(bins_[std::size_t(i)]) * std::fmin(std::fabs(strength / median - 1.0), DEVIATION_CAP);
        }
    }
    // Dividing the mean deviation by 0.7979 gives a standard deviation for Gaussian strengths.
    return sum / double(count_) / GAUSSIAN_MEAN_DEVIATION;
}

}  // namespace tavrix::tool
