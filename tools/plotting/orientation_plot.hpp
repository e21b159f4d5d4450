// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// plot's road for angles: azimuth, elevation and roll against time, the
// replay's output over the truth of the same stream (the truth's motion
// shaded) or alone, gathered row by row as the CSVs stream past.
#pragma once

#include <optional>
#include <string>

#include "charts/svg_chart.hpp"

namespace tavrix::tool {

// Seconds of the truth's clock, else of the replay's, that the plot shows.
struct plot_window {
    std::optional<double> from;
    std::optional<double> to;
};

// The replay CSV over its truth CSV, or alone without one, as a chart under
// `title`; false with `error` naming the file when a CSV is bad or has no
// row in the window.
bool gather_orientation_chart(const std::string& replay_path, const std::optional<std::string>& truth_path,
                              const plot_window& window, const std::string& title, chart& result, std::string& error);

}  // namespace tavrix::tool
