// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/config_lines.hpp"

#include <cctype>
#include <cstring>

namespace tavrix::tool {

namespace {

// Most broken escapes are a Windows path typed as it is shown.
constexpr const char* PATH_HINT = " (a Windows path needs \\\\ or 'single quotes')";

// Cuts leading and trailing whitespace, including the CR of a CR LF line end. The unsigned char
// cast keeps isspace defined for bytes above 0x7F, and all-blank text gives "".
std::string trim(const std::string& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) {
        --to;
    }
    return text.substr(from, to - from);
}

// Encodes a code point as UTF-8 in one to four bytes. For example, 0xE9 is below 0x800, so it
// gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29). The caller passes at most 0x10FFFF.
void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The character a \u or \U escape at `at` names; `at` is left on its last
// digit. False with `why`.
bool read_code_escape(const std::string& text, std::size_t& at, std::string& value, std::string& why) {
    const std::size_t digits = text[at] == 'u' ? 4 : 8;
    unsigned long code = 0;
    for (std::size_t i = 1; i <= digits; ++i) {
        const char h = at + i < text.size() ? text[at + i] : '\0';
        const int v = h >= '0' && h <= '9'   ? h - '0'
                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                             : -1;
        if (v < 0) {
            why = std::string("a \\u or \\U escape needs its hex digits") + PATH_HINT;
            return false;
        }
        code = code * 16 + unsigned(v);
    }
    // Values past 0x10FFFF and the surrogate range 0xD800 to 0xDFFF are refused before encoding.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        why = "a \\u escape names no character";
        return false;
    }
    append_utf8(value, code);
    // This leaves `at` on the last digit, and read_quoted's loop steps past it.
    at += digits;
    return true;
}

// A quoted value from its opening quote; `at` is left after the closing one.
bool read_quoted(const std::string& text, std::size_t& at, std::string& value, std::string& why) {
    const char quote = text[at];
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == quote) {
            ++at;
            return true;
        }
        // Tab is the only control character allowed inside either kind of quote.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            why = "a control character inside a string";
            return false;
        }
        // Inside single quotes every character, backslash included, is kept as written. So is
        // anything but a backslash inside double quotes.
        if (quote == '\'' || c != '\\') {
            value += c;
            continue;
        }
        // A backslash as the last character leaves the string unclosed and falls through to the
        // no-closing-quote error.
        if (++at >= text.size()) {
            break;
        }
        const char next = text[at];
        if (next == '"' || next == '\\') {
            value += next;
        } else if (next == 'u' || next == 'U') {
            if (!read_code_escape(text, at, value, why)) {
                return false;
            }
        } else {
            // TOML's \n, \t and the like are left out: options hold no control
            // characters, and "C:\temp" is far likelier a path than a tab.
            why = std::string(
                      "only \\\" and \\\\ are escapes inside \"...\", and \\uXXXX for a character; "
                      "not the unknown escape \\") +
                  next + PATH_HINT;
            return false;
        }
    }
    why = std::string("the value has no closing ") + quote;
    return false;
}

// One value at `at`: quoted, or bare up to `stops` or a comment (" #").
bool read_value(const std::string& text, std::size_t& at, const char* stops, config_value& value, std::string& why) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        value.quoted = true;
        return read_quoted(text, at, value.text, why);
    }
    std::size_t end = at;
    // A bare value runs to a stop character, or to a # that starts it or follows a blank. So "a#b"
    // stays whole, while "a #b" ends before the #, and trim drops the blank.
    while (end < text.size() && std::strchr(stops, text[end]) == nullptr &&
           !(text[end] == '#' && (end == at || text[end - 1] == ' ' || text[end - 1] == '\t'))) {
        ++end;
    }
    value.text = trim(text.substr(at, end - at));
    // `at` is left on the stop character or the #, for the caller to judge what follows.
    at = end;
    return true;
}

// The values after '=': one, or [a, b, ...] on the one line.
bool read_values(const std::string& text, config_line& line, std::string& why) {
    std::size_t at = 0;
    // The text after '=' is a list only when it starts with [.
    line.list = !text.empty() && text[0] == '[';
    if (line.list) {
        at = 1;
        while (true) {
            config_value value;
            if (!read_value(text, at, ",]", value, why)) {
                return false;
            }
            // An empty bare element is kept unless it is the first and no comma follows it. So
            // "[]" and "[ ]" give no values, while "[,a]" keeps an empty first value and "[a,]" an
            // empty last one.
            if (!value.text.empty() || value.quoted || !line.values.empty() || (at < text.size() && text[at] == ',')) {
                line.values.push_back(value);
            }
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ']') {
                ++at;
                break;
            }
            // Anything but , or ] after an element, the end of the line included, leaves the list
            // unclosed.
            why = "a list of values ends with ] on the same line";
            return false;
        }
    } else {
        config_value value;
        if (!read_value(text, at, "", value, why)) {
            return false;
        }
        line.values.push_back(value);
    }
    // Only a comment may follow the value or the closing ], so "x" y is refused at y. A ; counts
    // as a comment here, though a bare value does not stop at one.
    const std::string rest = trim(text.substr(at));
    if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
        why = "more after the value: '" + rest + "'";
        return false;
    }
    return true;
}

bool read_line(const std::string& text, config_line& line, std::string& why) {
    // `text` is trimmed and non-empty, so text[0] exists. A section line is kept whole, for the
    // taker to judge.
    if (text[0] == '[') {
        line.section = true;
        line.name = text;
        return true;
    }
    // The split is at the first '=', so a value may itself hold '=' signs.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        why = "expected NAME = VALUE, not '" + text + "'";
        return false;
    }
    line.name = trim(text.substr(0, eq));
    if (line.name.empty()) {
        why = "a line is a name (letters, digits, - and _), '=' and a value";
        return false;
    }
    return read_values(trim(text.substr(eq + 1)), line, why);
}

}  // namespace

bool read_config_lines(const std::string& text, const std::string& path, const config_line_taker& take,
                       std::string& error) {
    std::size_t start = 0;
    // A file saved by a Windows editor (Notepad) may lead with a byte-order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        start = 3;
    }
    // Every line is counted, blank and comment lines too, so an error names the line an editor
    // shows.
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        std::string why;
        const std::string trimmed = trim(raw);
        config_line line;
        line.number = number;
        // The zero-byte test runs on the raw line before the comment test, so a zero byte
        // anywhere, even in a comment, stops the file.
        if (raw.find('\0') != std::string::npos) {
            why = "not a text file (a zero byte)";
        } else if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') {
            continue;
        } else if (read_line(trimmed, line, why) && !take(line, why) && why.empty()) {
            why = "a line that is not understood";
        }
        if (!why.empty()) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace tavrix::tool
