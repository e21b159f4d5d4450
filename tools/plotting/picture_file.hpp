// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Where plot writes its picture: SVG, or PNG for a name ending in .png.
#pragma once

#include <string>

namespace tavrix::tool {

// False with `error` for a name that promises another format (p.pdf, p.jpg),
// which would get SVG bytes.
bool check_picture_name(const std::string& out_path, std::string& error);

// Writes `svg` at `out_path` ('-': standard output), as PNG when the name
// ends in .png, whole or not at all.
bool write_picture(const std::string& svg, const std::string& out_path, std::string& error);

}  // namespace tavrix::tool
