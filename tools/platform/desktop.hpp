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

// The user's home folder (%USERPROFILE% on Windows, $HOME elsewhere), where
// a relative path typed on the start page is taken from: a program started
// from Explorer runs in its own bin folder, which no user means. Empty when
// there is none.
std::string home_folder();

// True for a path that names its file without a working folder: "/x" here;
// "C:\x", "C:/x" and "\\server\x" on Windows.
bool is_absolute_path(const std::string& path);

}  // namespace tavrix::platform
