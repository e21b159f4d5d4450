// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "plotting/picture_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "charts/png_export.hpp"
#include "common/file_io.hpp"

namespace tavrix::tool {

namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool check_picture_name(const std::string& out_path, std::string& error) {
    // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the base is the whole path. Only
    // '/' is treated as a separator.
    const std::string base = out_path.substr(out_path.rfind('/') + 1);
    // A dot at position 0 of the base, as in ".png", counts as no extension. Example: "out/p.PDF"
    // gives ".pdf" and is refused, while "out/plot" passes.
    std::string suffix =
        base.rfind('.') == std::string::npos || base.rfind('.') == 0 ? "" : base.substr(base.rfind('.'));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    if (!suffix.empty() && suffix != ".svg" && suffix != ".png") {
        error = "--out writes SVG (.svg, or a name without an extension) or PNG (.png), not " + suffix + ": '" +
                out_path + "'";
        return false;
    }
    return true;
}

// A lowercased copy decides the format only; the file is still written under out_path as given.
bool write_picture(const std::string& svg, const std::string& out_path, std::string& error) {
    std::string lower = out_path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (ends_with(lower, ".png")) {
        return write_png_from_svg(svg, out_path, error);
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return false;
    }
    std::fwrite(svg.data(), 1, svg.size(), out.get());
    // The result of closing is the result of the whole write.
    return out.close(error);
}

}  // namespace tavrix::tool
