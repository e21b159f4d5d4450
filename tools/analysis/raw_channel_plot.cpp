// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "analysis/raw_channel_plot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "records/record_clock.hpp"

namespace tavrix::tool {

namespace {

// Each axis has one colour on every sensor panel, so x looks the same on the magnetometer,
// accelerometer and gyro panels; OTHER_COLOR is used for the two count panels.
constexpr const char* X_COLOR = "#c0392b";
constexpr const char* Y_COLOR = "#2e8b3e";
constexpr const char* Z_COLOR = "#1f5fbf";
constexpr const char* OTHER_COLOR = "#555555";
// Voltages and counts never wrap: no neighbouring step is too large to join.
constexpr double NO_WRAP = INFINITY;

// One line on a sensor panel: `channel` indexes volts_, and `label` and `color` are its legend
// entry and stroke.
struct channel_line {
    int channel;
    const char* label;
    const char* color;
};

struct sensor_panel {
    const char* title;
    std::vector<channel_line> channels;
};

// The channels grouped by sensor, each axis in the same colour on every
// panel; the gyros keep the configuration's names.
const sensor_panel SENSOR_PANELS[] = {
    {"magnetometer (V)", {{CHANNEL_MAG_X, "x", X_COLOR}, {CHANNEL_MAG_Y, "y", Y_COLOR}, {CHANNEL_MAG_Z, "z", Z_COLOR}}},
    {"accelerometer (V)",
     {{CHANNEL_ACCEL_X, "x", X_COLOR}, {CHANNEL_ACCEL_Y, "y", Y_COLOR}, {CHANNEL_ACCEL_Z, "z", Z_COLOR}}},
    {"gyro x, gyro y (V)", {{CHANNEL_GYRO_X, "gyro x", X_COLOR}, {CHANNEL_GYRO_Y, "gyro y", Y_COLOR}}},
};

// A range with room around the data, and never flatter than `min_span`.
void fit_channel_range(chart_panel& panel, double lo, double hi, double min_span) {
    // The comparison is also false when either bound is NaN, so a range that is inverted or NaN
    // falls back to one centred on 0, as wide as `min_span`.
    if (!(lo <= hi)) {
        lo = hi = 0;
    }
    const double middle = (lo + hi) / 2;
    // The data's spread grows by 10 % and its bounds are then snapped outward to multiples of the
    // step. For lo 1.0 and hi 2.0 the middle is 1.5 and the span is 1.1. If nice_step gives 0.2,
    // the bounds become floor(0.95/0.2)*0.2 = 0.8 and ceil(2.05/0.2)*0.2 = 2.2.
    const double span = std::max(min_span, (hi - lo) * 1.1);
    const double step = nice_step(span, 6);
    panel.y_min = std::floor((middle - span / 2) / step) * step;
    panel.y_max = std::ceil((middle + span / 2) / step) * step;
}

}  // namespace

// Each call either counts an unknown record or advances the clock. A record inside the window then
// adds one point to every series, starting new lines wherever `broken_` is set.
void raw_channel_plot::add(const std::uint8_t* bytes) {
    raw_record raw;
    std::memcpy(raw.bytes, bytes, sizeof raw.bytes);
    const record_counter counter = read_record_counter(raw);
    if (!counter.known) {
        ++unknown_;
        broken_ = true;
        return;
    }
    // The first known record has a step of 0, so its time is 0. A lost record makes the step
    // larger, and t jumps over the missing time instead of closing up.
    const int step = last_counter_ ? counter_step(*last_counter_, counter.sample_counter, counter.counter_modulus) : 0;
    last_counter_ = counter.sample_counter;
    steps_ += step;
    const double t = double(steps_) / RECORDS_PER_SECOND;
    // The clock has already moved, so the window is measured from the first known record rather
    // than the first drawn one. A skipped record still breaks the lines.
    if ((from_ && t < *from_) || (to_ && t > *to_)) {
        broken_ = true;
        return;
    }
    decoded_sample sample{};
    decode_raw_record(raw, sample);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        volts_[c].add(t, sample.volts[c], broken_);
    }
    // The first record drawn has no step before it: 1 is what a good line shows.
    counter_step_.add(t, drawn_ == 0 ? 1 : step, broken_);
    // The number of set fault bits, so the panel shows how many channels are faulty, not just
    // whether any is.
    faulty_channels_.add(t, std::popcount(unsigned(sample.channel_faults)), broken_);
    const bool fault = sample.channel_faults != 0;
    if (fault) {
        // A fault band continues the previous one only when the previous drawn record was faulty
        // and no break lies between them.
        faults_.add(t, previous_fault_ && !broken_);
    }
    previous_fault_ = fault;
    // The first drawn record sets both ends of the range, because the zero defaults are not data.
    x_min_ = drawn_ == 0 ? t : std::min(x_min_, t);
    x_max_ = drawn_ == 0 ? t : std::max(x_max_, t);
    broken_ = false;
    ++drawn_;
}

chart raw_channel_plot::build(const std::string& title) const {
    chart c;
    c.title = title;
    c.x_label = "time (s) by the unit's counter";
    c.x_min = from_.value_or(x_min_);
    // The extra 1e-3 keeps the axis from having zero width. With a single record at t = 5, x_min
    // is 5 and x_max is 5.001.
    c.x_max = std::max(to_.value_or(x_max_), c.x_min + 1e-3);
    c.band_label = "channel fault";
    c.bands = faults_.bands();
    for (const sensor_panel& sensor : SENSOR_PANELS) {
        chart_panel panel{sensor.title, 0, 0, {}};
        // lo and hi cover all of a panel's channels, so its axes share one scale.
        double lo = INFINITY, hi = -INFINITY;
        for (const channel_line& line : sensor.channels) {
            panel.series.push_back({line.label, line.color, 1.2, volts_[line.channel].lines(NO_WRAP)});
            lo = std::min(lo, volts_[line.channel].y_min());
            hi = std::max(hi, volts_[line.channel].y_max());
        }
        fit_channel_range(panel, lo, hi, 0.1);
        c.panels.push_back(std::move(panel));
    }
    const auto count_panel = [&](const char* panel_title, const char* label, const thinned_series& series) {
        chart_panel panel{panel_title, 0, 0, {{label, OTHER_COLOR, 1.2, series.lines(NO_WRAP)}}};
        // The range always includes 0 and spans at least 2. A steady counter step of 1 gives lo 0
        // and hi 1, so the span is max(2, 1.1) = 2, centred on 0.5.
        fit_channel_range(panel, std::min(0.0, series.y_min()), series.y_max(), 2);
        c.panels.push_back(std::move(panel));
    };
    count_panel("counter step (1: none lost)", "step", counter_step_);
    count_panel("faulty channels", "faults", faulty_channels_);
    return c;
}

}  // namespace tavrix::tool
