// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/json_text.hpp"

#include <cmath>
#include <cstdio>

namespace tavrix::tool {

// Escapes only the quote, the backslash and bytes below 0x20; every other byte, including 0x7F and
// the bytes of UTF-8 sequences, is copied as it is, which JSON allows.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
    // Rounds the way printf does: 1.23456 with `decimals` 2 gives "1.23", and with 0 gives "1".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace tavrix::tool
