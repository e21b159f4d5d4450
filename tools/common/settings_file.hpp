// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The start page's settings file: TOML lines `name = "value"` with the long
// option names of `tavrix live`, so the same file serves as its --config.
// Its lines are read by --config's own line reader (config_lines), held
// tighter: no sections or lists, each name once. Read strictly (a line that
// is not understood is an error naming the file and the line, and the file
// is then never written over); written whole through a temporary file
// beside it, so a crash leaves the old file or the new one, never half of
// either.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrix::tool {

struct setting {
    std::string name;
    std::string value;  // a string's text, unescaped; any other value as written
    bool is_text = true;
};

struct settings_file {
    std::vector<setting> entries;  // in the file's order

    // A text setting's value; nullopt when missing or not text.
    std::optional<std::string> text(const std::string& name) const;
    // Sets a text setting (an empty value removes it), keeping the others.
    void set_text(const std::string& name, const std::string& value);
};

// The file's settings; a missing file is an empty set. False with `error`
// ("FILE:LINE: what is wrong") otherwise.
bool read_settings(const std::string& path, settings_file& settings, std::string& error);
// Parses the file's text; `path` only names it in errors.
bool parse_settings(const std::string& text, const std::string& path, settings_file& settings, std::string& error);
// The file's text: a comment, then one line per setting.
std::string settings_text(const settings_file& settings);
// Writes the file whole, replacing the old one only when every byte is out.
bool write_settings(const std::string& path, const settings_file& settings, std::string& error);

}  // namespace tavrix::tool
