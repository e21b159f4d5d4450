// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "charts/svg_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrix::tool {

namespace {

// Page geometry in SVG user units: the width is fixed at 1200, LEFT and RIGHT are side margins,
// TOP leaves room for the title and legend above the first panel, each panel is PANEL_HEIGHT tall
// with PANEL_GAP between panels, and BOTTOM holds the last panel's x labels and the axis label.
// The two tick counts are the targets handed to nice_step.
constexpr double WIDTH = 1200;
constexpr double LEFT = 70;
constexpr double RIGHT = 20;
constexpr double TOP = 60;
constexpr double PANEL_HEIGHT = 210;
constexpr double PANEL_GAP = 40;
constexpr double BOTTOM = 55;
constexpr int MAX_Y_TICKS = 6;
constexpr int MAX_X_TICKS = 12;

// Maps data coordinates into one panel's plot rectangle, flipping y because SVG y grows downward.
// Example: left 70, width 1110, x from 0 to 10, so px(5) = 70 + 0.5 * 1110 = 625. With top 60,
// height 210 and y from -1 to 1, py(1) = 60 (top edge) and py(-1) = 270. The bounds of each axis
// must differ, or both maps divide by zero.
struct frame {
    double left, top, width, height;
    double x_min, x_max, y_min, y_max;

    double px(double x) const { return left + (x - x_min) / (x_max - x_min) * width; }
    double py(double y) const { return top + (y_max - y) / (y_max - y_min) * height; }
};

// Every argument is passed as a double, so a pattern may use only floating conversions, at most
// four of them. Unused trailing arguments are ignored, and output longer than 159 characters is
// cut short by snprintf.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// 10 to the power k, exact for |k| <= 22 (every such power is a double) and
// the same on every system: a runtime's pow and log10 may differ in the last
// bit, and a tick label or step would then differ between Linux and Windows.
double power_of_ten(int k) {
    // The power is built by repeated multiplication by 10, and a negative k takes the reciprocal
    // of the positive power: k = -2 gives 1 / 100.
    double power = 1;
    for (int i = 0; i < (k < 0 ? -k : k); ++i) {
        power *= 10;
    }
    return k < 0 ? 1 / power : power;
}

// floor(log10(x)) for a positive finite x, by comparison with exact powers.
int decade_of(double x) {
    // Walks k up while x is at least 10^(k+1), then down while x is below 10^k, and stops at ±300.
    // Example: for x = 0.037 the first loop does nothing, the second goes 0 → -1 → -2 and stops
    // because 0.037 >= 0.01, so the result is -2.
    int k = 0;
    while (k < 300 && x >= power_of_ten(k + 1)) {
        ++k;
    }
    while (k > -300 && x < power_of_ten(k)) {
        --k;
    }
    return k;
}

std::string tick_label(double value, double step) {
    // ceil(-log10(step)) is -floor(log10(step)).
    const int decimals = step >= 1 ? 0 : -decade_of(step);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < step * 1e-9 ? 0.0 : value);
    return text;
}

// At most two points per pixel column (the lowest and highest, in time
// order), so long recordings stay small without losing their peaks.
std::vector<chart_point> thin_line(const std::vector<chart_point>& line, const frame& f) {
    // Lines with at most two points per pixel of plot width on average are returned as they are:
    // for a width of 1110 that is up to 2220 points. Longer lines are cut into runs of consecutive
    // points whose x rounds to the same pixel column. Only adjacent points are grouped, so x
    // values that are not in order just give more, shorter runs.
    if (line.size() <= 2 * static_cast<std::size_t>(f.width)) {
        return line;
    }
    std::vector<chart_point> out;
    std::size_t start = 0;
    while (start < line.size()) {
        const long column = std::lround(f.px(line[start].x));
        std::size_t end = start;
        std::size_t low = start, high = start;
        while (end < line.size() && std::lround(f.px(line[end].x)) == column) {
            low = line[end].y < line[low].y ? end : low;
            high = line[end].y > line[high].y ? end : high;
            ++end;
        }
        // The lower index is emitted first, so the two kept points stay in time order and the
        // polyline never runs backwards. A run of one point, or one whose low and high are the
        // same point, adds a single point.
        out.push_back(line[std::min(low, high)]);
        if (low != high) {
            out.push_back(line[std::max(low, high)]);
        }
        start = end;
    }
    return out;
}

// Each inner vector becomes its own polyline, so the breaks between vectors stay as gaps. The y
// values are clamped to the panel's range, so points outside it are drawn along the top or bottom
// edge. The x values are not clamped.
void draw_series(std::string& svg, const chart_series& s, const frame& f) {
    for (const std::vector<chart_point>& raw : s.lines) {
        const std::vector<chart_point> line = thin_line(raw, f);
        if (line.empty()) {
            continue;
        }
        svg += "<polyline fill=\"none\" stroke=\"" + xml_escape(s.color) + "\" stroke-width=\"" +
               format("%.1f", s.stroke_width) + "\" stroke-linejoin=\"round\" points=\"";
        for (const chart_point& p : line) {
            svg += format("%.1f,%.1f ", f.px(p.x), f.py(std::clamp(p.y, f.y_min, f.y_max)));
        }
        svg += "\"/>\n";
    }
}

void draw_axes(std::string& svg, const chart_panel& panel, const frame& f, bool x_labels) {
    // Ticks fall on whole multiples of the step, and y_first is the index of the first multiple at
    // or above y_min. Example: y from -1 to 1 gives a raw step of 2 / 6 ≈ 0.33, which nice_step
    // rounds up to 0.5. The first index is -2, so the ticks are at -1, -0.5, 0, 0.5 and 1, each
    // labelled with one decimal.
    const double y_step = nice_step(f.y_max - f.y_min, MAX_Y_TICKS);
    // Ticks are counted, not accumulated: a step too small for the values'
    // precision must not loop for ever.
    const double y_first = std::ceil(f.y_min / y_step);
    for (int k = 0; k <= 2 * MAX_Y_TICKS + 1; ++k) {
        const double y = (y_first + k) * y_step;
        // The tolerance of a billionth of a step keeps a tick that should land exactly on y_max
        // but computes slightly above it.
        if (y > f.y_max + y_step * 1e-9) {
            break;
        }
        svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>\n", f.left, f.py(y),
                      f.left + f.width, f.py(y));
        svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", f.left - 6, f.py(y) + 4) +
               tick_label(y, y_step) + "</text>\n";
    }
    const double x_step = nice_step(f.x_max - f.x_min, MAX_X_TICKS);
    const double x_first = std::ceil(f.x_min / x_step);
    for (int k = 0; k <= 2 * MAX_X_TICKS + 1; ++k) {
        const double x = (x_first + k) * x_step;
        if (x > f.x_max + x_step * 1e-9) {
            break;
        }
        svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>\n", f.px(x), f.top,
                      f.px(x), f.top + f.height);
        // Every panel gets x grid lines, but only the bottom panel gets x labels, because
        // render_svg passes true only for the last panel.
        if (x_labels) {
            svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", f.px(x), f.top + f.height + 18) +
                   tick_label(x, x_step) + "</text>\n";
        }
    }
    // The frame is drawn after the grid lines so its border lies over their ends. The panel title
    // sits 8 units above the frame.
    svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#888\"/>\n",
                  f.left, f.top, f.width, f.height);
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">", f.left, f.top - 8) + xml_escape(panel.title) +
           "</text>\n";
}

// Right-aligned above the first panel, clear of the title on the left.
void draw_legend(std::string& svg, const chart& c) {
    // Label widths are estimated at 8 units per byte, not per glyph. Each entry takes a 24-unit
    // line swatch, its text 30 units after the swatch's start, and a total advance of 46 plus the
    // label estimate. The band entry adds 30 plus its own label estimate. Starting at WIDTH -
    // RIGHT - width puts the block's estimated end at the right margin. Only the first panel's
    // series are listed.
    constexpr double CHAR_WIDTH = 8.0;
    std::vector<const chart_series*> entries;
    double width = 0;
    if (!c.panels.empty()) {
        for (const chart_series& s : c.panels.front().series) {
            entries.push_back(&s);
            width += 46 + CHAR_WIDTH * static_cast<double>(s.label.size());
        }
    }
    if (!c.band_label.empty()) {
        width += 30 + CHAR_WIDTH * static_cast<double>(c.band_label.size());
    }
    double x = WIDTH - RIGHT - width;
    // This is the same baseline as the chart title, which render_svg places at y = 24 on the left.
    const double y = 24;
    for (const chart_series* s : entries) {
        svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke-width=\"3\" ", x, y - 4, x + 24,
                      y - 4) +
               "stroke=\"" + xml_escape(s->color) + "\"/>\n";
        svg += format("<text x=\"%.1f\" y=\"%.1f\">", x + 30, y) + xml_escape(s->label) + "</text>\n";
        x += 46 + CHAR_WIDTH * static_cast<double>(s->label.size());
    }
    if (!c.band_label.empty()) {
        svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"24\" height=\"12\" fill=\"#fff3d6\" stroke=\"#e8d4a0\"/>\n",
                      x, y - 10);
        svg += format("<text x=\"%.1f\" y=\"%.1f\">", x + 30, y) + xml_escape(c.band_label) + "</text>\n";
    }
}

}  // namespace

// A span that is zero, negative or NaN returns 1, because !(span > 0) catches NaN too. Otherwise
// the result is the smallest of 1, 2, 2.5, 5 or 10 times the decade of span / max_ticks that is at
// least that raw step. Example: a span of 300 with 12 ticks gives a raw step of 25 and a magnitude
// of 10, and 1 × 10 and 2 × 10 are too small, so the step is 2.5 × 10 = 25.
double nice_step(double span, int max_ticks) {
    if (!(span > 0)) {
        return 1;
    }
    const double raw = span / max_ticks;
    const double magnitude = power_of_ten(decade_of(raw));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * magnitude >= raw) {
            return factor * magnitude;
        }
    }
    return 10 * magnitude;
}

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_length(const std::string& text, std::size_t i) {
    // Lead bytes 0xC0, 0xC1 and 0xF5 or higher are rejected outright. Each continuation byte must
    // have the form 10xxxxxx. The decoded value is then rejected if it is overlong (below the
    // smallest value for its length), a surrogate, above 0x10FFFF, or U+FFFE or U+FFFF. Example:
    // E0 80 80 decodes to 0, which is below 0x800, so it returns 0. A sequence cut off by the end
    // of the text also returns 0. The caller must pass i < text.size().
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool non_character = code == 0xFFFE || code == 0xFFFF;
    if (code < smallest[length] || code > 0x10FFFF || surrogate || non_character) {
        return 0;
    }
    return length;
}

}  // namespace

// Markup characters become entities; control characters (which XML does not
// allow) and bytes that are not UTF-8 become U+FFFD, so any text makes a
// well-formed file.
std::string xml_escape(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_length(text, i);
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // Only the offending byte is skipped, so the following byte is tried again as a new lead.
        // A stray continuation byte followed by ASCII text therefore loses only itself.
        if (length == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        if (length == 1) {
            switch (ch) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                // A tab becomes a space, while other control bytes and DEL become U+FFFD. The
                // apostrophe is not escaped; every attribute in this file is quoted with double
                // quotes.
                case '\t':
                    out += ' ';
                    break;
                default:
                    out += ch < 0x20 || ch == 0x7F ? std::string(REPLACEMENT) : std::string(1, char(ch));
            }
        } else {
            // A validated multi-byte sequence is copied byte for byte.
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::string render_svg(const chart& c) {
    // Example: three panels give 60 + 3 * 250 - 40 + 55 = 825, and one panel gives 325. The gap is
    // counted only between panels.
    const double height = TOP + static_cast<double>(c.panels.size()) * (PANEL_HEIGHT + PANEL_GAP) - PANEL_GAP + BOTTOM;
    std::string svg = format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
        "font-family=\"sans-serif\" font-size=\"13\">\n",
        WIDTH, height, WIDTH, height);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += format("<text x=\"%.1f\" y=\"24\" font-size=\"17\" font-weight=\"bold\">", LEFT) + xml_escape(c.title) +
           "</text>\n";
    // SVG paints in document order, so the title and legend come first and each panel's bands,
    // then its axes, then its series are painted over one another in that order.
    draw_legend(svg, c);
    for (std::size_t i = 0; i < c.panels.size(); ++i) {
        const chart_panel& panel = c.panels[i];
        const frame f{LEFT,
                      TOP + static_cast<double>(i) * (PANEL_HEIGHT + PANEL_GAP),
                      WIDTH - LEFT - RIGHT,
                      PANEL_HEIGHT,
                      c.x_min,
                      c.x_max,
                      panel.y_min,
                      panel.y_max};
        // Bands wholly outside the x range are skipped, and the rest are clipped to it. A minimum
        // width of 0.5 keeps a band with x_from equal to x_to visible as a hairline.
        for (const chart_band& band : c.bands) {
            if (band.x_to < c.x_min || band.x_from > c.x_max) {
                continue;
            }
            const double from = f.px(std::max(band.x_from, c.x_min));
            const double to = f.px(std::min(band.x_to, c.x_max));
            svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fff3d6\"/>\n", from,
                          f.top, std::max(0.5, to - from), f.height);
        }
        draw_axes(svg, panel, f, i + 1 == c.panels.size());
        for (const chart_series& s : panel.series) {
            draw_series(svg, s, f);
        }
    }
    // The axis label is centred under the plot area, 12 units above the bottom edge of the image.
    svg +=
        format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", LEFT + (WIDTH - LEFT - RIGHT) / 2, height - 12) +
        xml_escape(c.x_label) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace tavrix::tool
