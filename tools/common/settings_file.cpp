// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/settings_file.hpp"

#include <cstdio>

#include "common/config_lines.hpp"
#include "common/file_io.hpp"
#include "platform/files.hpp"

namespace tavrix::tool {

namespace {

// read_settings refuses a larger file before reading any of it.
constexpr std::uint64_t MAX_SETTINGS_BYTES = 64 * 1024;
// The characters of a setting's name. Unquoted values also allow '.' and '+', so "1.5e+3", "-2"
// and "true" pass.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The settings file is --config's grammar held tighter, for the start page
// writes it and a person may correct it: no sections or lists, a name of
// plain characters, each set once, and a value that is a string, or a
// number or true/false kept as written for the option that reads it.
bool take_setting(const config_line& line, settings_file& settings, std::string& why) {
    // Called by read_config_lines once per line; returning false with `why` stops the read.
    if (line.section) {
        why = "tables are not used here: write name = value lines";
        return false;
    }
    for (const char c : line.name) {
        if (!is_name_char(c)) {
            why = "a line is a name (letters, digits, - and _), '=' and a value";
            return false;
        }
    }
    if (line.list) {
        why = "a value is a \"quoted string\", a number or true/false";
        return false;
    }
    // A line that is not a list is taken by its first value.
    const config_value& value = line.values.front();
    // A quoted value is accepted as given. A bare value must be one word: "a b" is reported as
    // more after the value, and "1,2" is refused.
    if (!value.quoted) {
        if (value.text.empty()) {
            why = "'" + line.name + "' has no value";
            return false;
        }
        for (const char c : value.text) {
            if (c == ' ' || c == '\t') {
                why = "more after the value of '" + line.name + "'";
                return false;
            }
            if (!is_name_char(c) && c != '.' && c != '+') {
                why = "a value is a \"quoted string\", a number or true/false";
                return false;
            }
        }
    }
    // A linear search over the entries taken so far, so a second "port = 1" fails with "'port' is
    // set twice".
    for (const setting& earlier : settings.entries) {
        if (earlier.name == line.name) {
            why = "'" + line.name + "' is set twice";
            return false;
        }
    }
    // is_text keeps whether the value was quoted, so settings_text writes it back quoted or bare,
    // as it was read.
    settings.entries.push_back({line.name, value.text, value.quoted});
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

// A bare setting with this name gives nullopt, not its text.
std::optional<std::string> settings_file::text(const std::string& name) const {
    for (const setting& entry : entries) {
        if (entry.name == name && entry.is_text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// Replacing an entry keeps its place in the file's order, and an entry that was bare becomes text.
// A new name goes at the end. An empty value for a name that is not there changes nothing.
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
    // The entries start empty, so after a failure they hold only the lines taken before the bad
    // one.
    settings.entries.clear();
    return read_config_lines(
        text, path, [&](const config_line& line, std::string& why) { return take_setting(line, settings, why); },
        error);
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
    // The bytes are turned into text unchanged; `path` goes along only to name the file in errors.
    return parse_settings(std::string(bytes.begin(), bytes.end()), path, settings, error);
}

std::string settings_text(const settings_file& settings) {
    // Every write starts with this line, and entries keep no comments, so comments a person added
    // are lost on the next write.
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

// output_file writes to a temporary file beside `path` and close() renames it into place. On the
// fwrite failure below, the file is dropped without close(), which removes the temporary file and
// leaves the old settings as they were.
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
