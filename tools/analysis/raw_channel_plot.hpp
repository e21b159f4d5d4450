// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The raw channels of a recording as a chart, for a unit that misbehaves: the
// eight channel voltages by sensor, the counter's step from record to record
// and the channel faults, against the unit's own clock. A dead or saturated
// channel, lost or repeated records and faulty channels show here before any
// estimator has made something of them. Thinned as the records stream past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/plot_series.hpp"
#include "charts/svg_chart.hpp"
#include "records/raw_record.hpp"

namespace tavrix::tool {

class raw_channel_plot {
public:
    // Only records between `from` and `to` seconds of the unit's clock (from
    // the first record) are drawn.
    raw_channel_plot(std::optional<double> from, std::optional<double> to) : from_(from), to_(to) {}

    // One record's TAVRIX_RAW_RECORD_SIZE bytes, in stream order.
    void add(const std::uint8_t* bytes);
    // Records drawn, and records of an unknown format (no counter, no channels).
    std::size_t drawn() const { return drawn_; }
    std::size_t unknown() const { return unknown_; }
    chart build(const std::string& title) const;

private:
    std::optional<double> from_, to_;
    thinned_series volts_[CHANNEL_COUNT];
    thinned_series counter_step_;
    thinned_series faulty_channels_;
    band_list faults_;
    std::optional<int> last_counter_;
    long long steps_ = 0;  // counter steps since the first record
    bool broken_ = true;   // the next point starts a new line
    bool previous_fault_ = false;
    double x_min_ = 0;
    double x_max_ = 0;
    std::size_t drawn_ = 0;
    std::size_t unknown_ = 0;
};

}  // namespace tavrix::tool
