// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Windows names files and devices in UTF-16; the tools speak UTF-8.
#pragma once

#include <string>

namespace tavrix::platform::detail {

std::wstring to_wide(const std::string& text);
std::string to_utf8(const std::wstring& text);
// FormatMessage's text for a Windows error code, without the line break.
std::string windows_error_text(unsigned long code);

}  // namespace tavrix::platform::detail
