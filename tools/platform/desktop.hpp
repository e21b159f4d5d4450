// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What a program started from the desktop needs of it: the user's browser
// and the folder where the user's settings are kept.
#pragma once

#include <string>

namespace tavrix::platform {

// Opens an http:// address in the user's default browser (ShellExecuteW on
// Windows, xdg-open elsewhere); false with `error` when that failed. Only
// the tool's own addresses are passed here, never outside input.
bool open_in_browser(const std::string& url, std::string& error);

// The folder for the tool's settings, created if missing: %APPDATA%\tavrix
// on Windows, $XDG_CONFIG_HOME/tavrix (by default ~/.config/tavrix)
// elsewhere. False with `error` when there is none to be had.
bool settings_folder(std::string& folder, std::string& error);

}  // namespace tavrix::platform
