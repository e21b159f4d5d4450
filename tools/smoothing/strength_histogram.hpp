// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The field strengths of a recording of any length in fixed memory: a
// histogram of 0.5 % bins from 1e-6 to 1e7, for the median and a spread
// about it. Not a mean and a standard deviation from sums: a second of noise
// on the line brings readings of any size, which would swamp those, while
// the median moves by no more than the noise's share of the readings and the
// spread counts no reading as further off than half the median.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrix::tool {

class strength_histogram {
public:
    // A strength that is not finite or not above zero is left out.
    void add(double strength);
    std::uint64_t count() const { return count_; }
    // The strength below which the share `q` (0..1) of the readings lie; 0
    // without readings.
    double quantile(double q) const;
    // The mean distance from the median over the median, each reading's
    // capped at a half, scaled to a standard deviation's share for Gaussian
    // strengths; 0 without readings.
    double relative_spread() const;

private:
    static constexpr int BINS = 6000;
    std::vector<std::uint64_t> bins_ = std::vector<std::uint64_t>(BINS);
    std::uint64_t count_ = 0;
};

}  // namespace tavrix::tool
