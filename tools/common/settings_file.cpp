// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/settings_file.hpp"

#include <cstdio>

#include "common/file_io.hpp"
#include "platform/files.hpp"

namespace tavrix::tool {

namespace {

constexpr std::uint64_t MAX_SETTINGS_BYTES = 64 * 1024;
// Most broken escapes are a Windows path typed as it is shown.
constexpr const char* PATH_HINT = " (a Windows path needs \\\\ or 'single quotes')";

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void skip_blanks(const std::string& line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
}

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

// A TOML basic string from its opening quote; false with `why`.
bool read_basic_string(const std::string& line, std::size_t& at, std::string& value, std::string& why) {
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                why = "a control character inside a string";
                return false;
            }
            value += c;
            continue;
        }
        if (++at >= line.size()) {
            break;
        }
        switch (line[at]) {
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'u':
            case 'U': {
                const std::size_t digits = line[at] == 'u' ? 4 : 8;
                if (at + digits >= line.size()) {
                    why = std::string("a \\u or \\U escape needs its hex digits") + PATH_HINT;
                    return false;
                }
                unsigned long code = 0;
                for (std::size_t i = 1; i <= digits; ++i) {
                    const char h = line[at + i];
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
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    why = "a \\u escape names no character";
                    return false;
                }
                append_utf8(value, code);
                at += digits;
                break;
            }
            default:
                why =
                    std::string("an unknown escape \\") + line[at] + " (a Windows path needs \\\\ or 'single quotes')";
                return false;
        }
    }
    why = "a string without its closing quote";
    return false;
}

bool parse_line(const std::string& line, setting& entry, bool& empty, std::string& why) {
    std::size_t at = 0;
    skip_blanks(line, at);
    empty = at == line.size() || line[at] == '#';
    if (empty) {
        return true;
    }
    const std::size_t name_start = at;
    while (at < line.size() && is_name_char(line[at])) {
        ++at;
    }
    entry.name = line.substr(name_start, at - name_start);
    if (entry.name.empty()) {
        why = line[at] == '[' ? "tables are not used here: write name = value lines"
                              : "a line is a name (letters, digits, - and _), '=' and a value";
        return false;
    }
    skip_blanks(line, at);
    if (at == line.size() || line[at] != '=') {
        why = "expected '=' after '" + entry.name + "'";
        return false;
    }
    ++at;
    skip_blanks(line, at);
    entry.value.clear();
    if (at < line.size() && line[at] == '"') {
        if (!read_basic_string(line, at, entry.value, why)) {
            return false;
        }
        entry.is_text = true;
    } else if (at < line.size() && line[at] == '\'') {
        const std::size_t close = line.find('\'', at + 1);
        if (close == std::string::npos) {
            why = "a string without its closing quote";
            return false;
        }
        entry.value = line.substr(at + 1, close - at - 1);
        entry.is_text = true;
        at = close + 1;
    } else {
        // A number or a boolean, kept as written for the option that reads it.
        const std::size_t start = at;
        while (at < line.size() && line[at] != '#' && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        entry.value = line.substr(start, at - start);
        entry.is_text = false;
        for (const char c : entry.value) {
            if (!is_name_char(c) && c != '.' && c != '+') {
                why = "a value is a \"quoted string\", a number or true/false";
                return false;
            }
        }
        if (entry.value.empty()) {
            why = "'" + entry.name + "' has no value";
            return false;
        }
    }
    skip_blanks(line, at);
    if (at < line.size() && line[at] != '#') {
        why = "more after the value of '" + entry.name + "'";
        return false;
    }
    return true;
}

void append_toml_string(std::string& out, const std::string& value) {
    out += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::optional<std::string> settings_file::text(const std::string& name) const {
    for (const setting& entry : entries) {
        if (entry.name == name && entry.is_text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

void settings_file::set_text(const std::string& name, const std::string& value) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->name == name) {
            if (value.empty()) {
                entries.erase(it);
            } else {
                *it = {name, value, true};
            }
            return;
        }
    }
    if (!value.empty()) {
        entries.push_back({name, value, true});
    }
}

bool parse_settings(const std::string& text, const std::string& path, settings_file& settings, std::string& error) {
    settings.entries.clear();
    std::size_t start = 0;
    // A file saved by a Windows editor may lead with a byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        start = 3;
    }
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        setting entry;
        bool empty = false;
        std::string why;
        if (line.find('\0') != std::string::npos) {
            why = "a NUL byte (not a text file?)";
        } else if (parse_line(line, entry, empty, why) && !empty) {
            for (const setting& earlier : settings.entries) {
                if (earlier.name == entry.name) {
                    why = "'" + entry.name + "' is set twice";
                }
            }
        }
        if (!why.empty()) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (!empty) {
            settings.entries.push_back(entry);
        }
    }
    return true;
}

bool read_settings(const std::string& path, settings_file& settings, std::string& error) {
    settings.entries.clear();
    const platform::file_facts facts = platform::facts_of_path(path);
    if (facts.kind == platform::file_kind::missing) {
        return true;  // no file yet is no setting yet
    }
    // A settings file is a few lines; anything larger is some other file.
    if (facts.size > MAX_SETTINGS_BYTES) {
        error = path + ": larger than 64 KB; not a settings file";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, bytes, error)) {
        return false;
    }
    return parse_settings(std::string(bytes.begin(), bytes.end()), path, settings, error);
}

std::string settings_text(const settings_file& settings) {
    std::string out = "# tavrix settings, kept by the start page; `tavrix live --config FILE` reads them too.\n";
    for (const setting& entry : settings.entries) {
        out += entry.name + " = ";
        if (entry.is_text) {
            append_toml_string(out, entry.value);
        } else {
            out += entry.value;
        }
        out += '\n';
    }
    return out;
}

bool write_settings(const std::string& path, const settings_file& settings, std::string& error) {
    output_file file;
    if (!file.open(path, error)) {
        return false;
    }
    const std::string text = settings_text(settings);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        error = file_error("cannot write", path);
        return false;
    }
    return file.close(error);
}

}  // namespace tavrix::tool
