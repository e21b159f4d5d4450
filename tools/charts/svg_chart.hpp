// Line charts as SVG: panels stacked over one shared time axis.
#pragma once

#include <string>
#include <vector>

namespace tavrix::tool {

struct chart_point {
    double x;
    double y;
};

struct chart_series {
    std::string label;
    std::string color;
    double stroke_width = 1.5;
    // Consecutive points are joined; each inner vector is one unbroken line.
    std::vector<std::vector<chart_point>> lines;
};

struct chart_band {
    double x_from;
    double x_to;
};

struct chart_panel {
    std::string title;
    double y_min = -1;
    double y_max = 1;
    std::vector<chart_series> series;  // drawn in order: later over earlier
};

struct chart {
    std::string title;
    std::string x_label;
    double x_min = 0;
    double x_max = 1;
    std::string band_label;         // what the shaded bands mean
    std::vector<chart_band> bands;  // shaded in every panel
    std::vector<chart_panel> panels;
};

std::string render_svg(const chart& c);

// Round numbers for an axis from lo to hi: the step and the widened range.
double nice_step(double span, int max_ticks);

// Text safe inside SVG markup.
std::string xml_escape(const std::string& text);

}  // namespace tavrix::tool
