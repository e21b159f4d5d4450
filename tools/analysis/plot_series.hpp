// The points a plot draws, gathered as the rows stream past and thinned as
// they come, so that a day-long recording costs what a picture can show.
#pragma once

#include <cstddef>
#include <vector>

#include "charts/svg_chart.hpp"

namespace tavrix::tool {

// About two points per pixel column of the widest chart, times the first,
// lowest, highest and last point of each column that thinning keeps.
constexpr std::size_t THIN_COLUMNS = 2400;

// One series as points in time order; a break starts a new line.
class thinned_series {
public:
    void add(double x, double y, bool break_before);
    // The lines to draw: broken at breaks and where neighbouring points jump
    // by more than `wrap_jump` (an angle wrapping round, not motion).
    std::vector<std::vector<chart_point>> lines(double wrap_jump) const;
    bool empty() const { return points_.empty(); }
    double y_min() const;
    double y_max() const;

private:
    struct point {
        double x;
        double y;
        bool break_before;
    };
    void thin();
    std::vector<point> points_;
};

// Shaded stretches, neighbours closer than a thin column merged once there
// are more than a picture shows.
class band_list {
public:
    // A stretch that holds at `x`; it continues the last band if `continues`.
    void add(double x, bool continues);
    const std::vector<chart_band>& bands() const { return bands_; }

private:
    void thin();
    std::vector<chart_band> bands_;
};

}  // namespace tavrix::tool
