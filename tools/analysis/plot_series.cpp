/*
 * Shrinks chart data so long series stay small while keeping their shape. thinned_series collects
 * points, each flagged when a line must break before it, and once 8*THIN_COLUMNS points are held
 * it thins them by x column to at most 4*THIN_COLUMNS. lines splits the kept points into separate
 * polylines at breaks and at large jumps in y, and y_min and y_max scan the kept points. band_list
 * collects x ranges, widening the last band when a new x continues it, and thins by merging bands
 * separated by small gaps.
 */
#include "analysis/plot_series.hpp"

#include <algorithm>
#include <cmath>

namespace tavrix::tool {

void thinned_series::add(double x, double y, bool break_before) {
    // The first point always starts a line.
    points_.push_back({x, y, break_before || points_.empty()});
    if (points_.size() >= 8 * THIN_COLUMNS) {
        thin();
    }
}

// Keeps the first, lowest, highest and last point of each run of points that
// fall into one column of width span / THIN_COLUMNS; a break inside a run
// moves to its first kept point. Wider columns until few enough remain.
void thinned_series::thin() {
    const auto [lo, hi] =
        std::minmax_element(points_.begin(), points_.end(), [](const point& a, const point& b) { return a.x < b.x; });
    // The 1e-12 floor keeps the width above zero when every point has the same x.
    double width = std::max((hi->x - lo->x) / double(THIN_COLUMNS), 1e-12);
    const double origin = lo->x;
    std::vector<point> kept;
    while (true) {
        kept.clear();
        std::size_t start = 0;
        while (start < points_.size()) {
            // A run is a stretch of consecutive points in one column; a column met again after
            // another column starts a new run.
            const double column = std::floor((points_[start].x - origin) / width);
            std::size_t end = start;
            std::size_t low = start, high = start;
            bool broken = false;
            while (end < points_.size() && std::floor((points_[end].x - origin) / width) == column) {
                low = points_[end].y < points_[low].y ? end : low;
                high = points_[end].y > points_[high].y ? end : high;
                broken = broken || points_[end].break_before;
                ++end;
            }
            // Ordering low and high by index keeps the picks in index order, so comparing each
            // pick only with the one before drops every repeat: a run of one point keeps one
            // point, a run of two keeps two.
            std::size_t picks[] = {start, std::min(low, high), std::max(low, high), end - 1};
            const std::size_t first_kept = kept.size();
            // points_.size() is never a valid pick, so the first pick is always kept.
            std::size_t previous = points_.size();
            for (const std::size_t pick : picks) {
                if (pick != previous) {
                    kept.push_back(points_[pick]);
                    kept.back().break_before = false;
                    previous = pick;
                }
            }
            kept[first_kept].break_before = broken;
            start = end;
        }
        // Each run keeps up to four points; while more than 4*THIN_COLUMNS remain, columns double
        // in width and the pass runs again.
        if (kept.size() <= 4 * THIN_COLUMNS) {
            break;
        }
        width *= 2;
    }
    points_.swap(kept);
}

std::vector<std::vector<chart_point>> thinned_series::lines(double wrap_jump) const {
    std::vector<std::vector<chart_point>> out;
    for (const point& p : points_) {
        // A jump larger than wrap_jump, such as an angle wrapping from 179 to -179, starts a new
        // line instead of drawing across the chart.
        if (p.break_before || out.empty() || std::fabs(p.y - out.back().back().y) > wrap_jump) {
            out.emplace_back();
        }
        out.back().push_back({p.x, p.y});
    }
    return out;
}

double thinned_series::y_min() const {
    // An empty series gives +infinity here and -infinity from y_max.
    double lo = INFINITY;
    for (const point& p : points_) {
        lo = std::min(lo, p.y);
    }
    return lo;
}

double thinned_series::y_max() const {
    double hi = -INFINITY;
    for (const point& p : points_) {
        hi = std::max(hi, p.y);
    }
    return hi;
}

void band_list::add(double x, bool continues) {
    // continues on an empty list starts the first band.
    if (continues && !bands_.empty()) {
        bands_.back().x_from = std::min(bands_.back().x_from, x);
        bands_.back().x_to = std::max(bands_.back().x_to, x);
        return;
    }
    bands_.push_back({x, x});
    if (bands_.size() >= 8 * THIN_COLUMNS) {
        thin();
    }
}

void band_list::thin() {
    double lo = INFINITY, hi = -INFINITY;
    for (const chart_band& b : bands_) {
        lo = std::min(lo, b.x_from);
        hi = std::max(hi, b.x_to);
    }
    // The first pass merges bands whose gap from the band before is at most one column width;
    // merging compares each band only with the last merged one.
    double gap = (hi - lo) / double(THIN_COLUMNS);
    std::vector<chart_band> merged;
    do {
        merged.clear();
        for (const chart_band& b : bands_) {
            if (!merged.empty() && b.x_from - merged.back().x_to <= gap) {
                merged.back().x_to = std::max(merged.back().x_to, b.x_to);
            } else {
                merged.push_back(b);
            }
        }
        // The gap doubles until at most 4*THIN_COLUMNS bands remain; the do-while makes at least
        // one pass.
        gap *= 2;
    } while (merged.size() > 4 * THIN_COLUMNS);
    bands_.swap(merged);
}

}  // namespace tavrix::tool
