// PNG from SVG through rsvg-convert (Debian: librsvg2-bin), when installed.
#pragma once

#include <string>

namespace tavrix::tool {

// Writes `svg` as a PNG at `png_path`; false with `error` set when the
// converter is missing or fails.
bool write_png_from_svg(const std::string& svg, const std::string& png_path, std::string& error);

}  // namespace tavrix::tool
