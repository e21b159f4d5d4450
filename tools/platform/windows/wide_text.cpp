// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace tavrix::platform::detail {

// Converts in two calls: the first passes no buffer and returns the length in UTF-16 units, the
// second fills a string of exactly that length. Empty input returns early because a zero-length
// conversion is rejected. If the first call fails, the size is 0 and the result is empty. Passing
// an explicit length means no terminator is counted or written.
std::wstring to_wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    }
    return wide;
}

// Uses the same two-pass pattern in the other direction, so the size is counted in UTF-8 bytes.
std::string to_utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), size, nullptr, nullptr);
    }
    return narrow;
}

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW allocates the buffer itself. LocalFree runs
// even when nothing was allocated and the buffer is still null. When no text is found, the
// fallback reads like "error 123".
std::string windows_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? to_utf8(std::wstring(buffer, length)) : "error " + std::to_string(code);
    LocalFree(buffer);
    // Trims the trailing CR, LF, spaces and dots that system messages end with, so "Access is
    // denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace tavrix::platform::detail
