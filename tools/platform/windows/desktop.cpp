// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/desktop.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <cctype>
#include <iterator>

#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

bool open_in_browser(const std::string& url, std::string& error) {
    // The "open" verb hands the URL to whatever program the system associates with it. The URL is
    // converted to UTF-16 first so non-ASCII characters survive.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", detail::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success as a value above 32.
    if (result <= 32) {
        // The message repeats the URL so the user can open it by hand.
        error = "Windows could not open a browser (" + detail::windows_error_text(GetLastError()) + "); open " + url +
                " yourself";
        return false;
    }
    return true;
}

// Builds the folder as %APPDATA%\tavrix and creates it when missing; a folder that already exists
// is accepted.
bool settings_folder(std::string& folder, std::string& error) {
    wchar_t appdata[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", appdata, DWORD(std::size(appdata)));
    // Zero means the variable is unset. A length at or above the buffer size means the value did
    // not fit, since the call then reports the size it needs.
    if (length == 0 || length >= std::size(appdata)) {
        error = "%APPDATA% names no folder for the settings";
        return false;
    }
    const std::wstring wide = std::wstring(appdata, length) + L"\\tavrix";
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create the settings folder " + detail::to_utf8(wide) + ": " +
                detail::windows_error_text(GetLastError());
        return false;
    }
    folder = detail::to_utf8(wide);
    return true;
}

std::string home_folder() {
    wchar_t profile[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, DWORD(std::size(profile)));
    // An unset variable, or one too long for the buffer, gives an empty text.
    if (length == 0 || length >= std::size(profile)) {
        return {};
    }
    return detail::to_utf8(std::wstring(profile, length));
}

// "C:\x", "C:/x", "\\server\share" and "//x" count as absolute. "C:x" is relative to that drive's
// current folder and "\x" to the current drive, so neither counts.
bool is_absolute_path(const std::string& path) {
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && slash(path[2])) {
        return true;
    }
    return path.size() >= 2 && slash(path[0]) && slash(path[1]);
}

}  // namespace tavrix::platform
