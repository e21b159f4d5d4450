// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// plot --raw's road: a recording's raw channels, read as replay reads it
// (through the framer when it does not start on a record boundary), as a chart.
#pragma once

#include <string>

#include "charts/svg_chart.hpp"
#include "plotting/orientation_plot.hpp"

namespace tavrix::tool {

// The recording at `recording_path` as a chart under `title`, with warnings
// on what framing did and what was not drawn; false with `error` when the
// file cannot be read or holds nothing to draw.
bool gather_raw_chart(const std::string& recording_path, const plot_window& window, const std::string& title,
                      chart& result, std::string& error);

}  // namespace tavrix::tool
