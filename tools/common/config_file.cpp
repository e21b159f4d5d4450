// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/config_file.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/files.hpp"

namespace tavrix::tool {

namespace {

// Options fit in a few hundred bytes; anything this large was named by mistake
// (a recording, say), and is refused before it is read into memory.
constexpr long MAX_CONFIG_BYTES = 64 * 1024;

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

// Reads one value at `at`: "basic" with \" and \\ escapes, 'literal', or bare
// up to `stops` (a bare value ends at a comment: " #").
std::optional<std::string> read_value(const std::string& text, std::size_t& at, const char* stops, std::string& error) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at++];
        std::string value;
        while (at < text.size() && text[at] != quote) {
            if (quote == '"' && text[at] == '\\' && at + 1 < text.size()) {
                const char next = text[at + 1];
                if (next != '"' && next != '\\') {
                    error = std::string(
                        "only \\\" and \\\\ are escapes inside \"...\" (write 'C:\\path' for a "
                        "Windows path)");
                    return std::nullopt;
                }
                ++at;
            }
            value += text[at++];
        }
        if (at >= text.size()) {
            error = std::string("the value has no closing ") + quote;
            return std::nullopt;
        }
        ++at;
        return value;
    }
    std::size_t end = at;
    while (end < text.size() && std::strchr(stops, text[end]) == nullptr &&
           !(text[end] == '#' && (end == at || text[end - 1] == ' ' || text[end - 1] == '\t'))) {
        ++end;
    }
    std::string value = trim(text.substr(at, end - at));
    at = end;
    return value;
}

// The values after '=': one, or [a, b, ...] on the one line.
bool read_values(const std::string& text, std::vector<std::string>& values, std::string& error) {
    std::size_t at = 0;
    const bool array = !text.empty() && text[0] == '[';
    if (array) {
        at = 1;
        while (true) {
            const auto value = read_value(text, at, ",]", error);
            if (!value) {
                return false;
            }
            if (!value->empty() || values.empty() == false || (at < text.size() && text[at] == ',')) {
                values.push_back(*value);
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
            error = "a list of values ends with ] on the same line";
            return false;
        }
    } else {
        const auto value = read_value(text, at, "", error);
        if (!value) {
            return false;
        }
        values.push_back(*value);
    }
    const std::string rest = trim(text.substr(at));
    if (!rest.empty() && rest[0] != '#' && rest[0] != ';') {
        error = "unexpected '" + rest + "' after the value";
        return false;
    }
    return true;
}

const option_info* find_option(const command_usage& usage, const std::string& name) {
    for (const option_info& option : usage.options) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// One "name = value" line as the command's occurrences.
bool read_line(const command_usage& usage, const std::string& line, std::vector<option_occurrence>& options,
               std::vector<std::string>& seen, std::string& error) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        error = "expected NAME = VALUE, not '" + line + "'";
        return false;
    }
    std::string name = trim(line.substr(0, eq));
    if (name.rfind("--", 0) == 0) {
        name.erase(0, 2);
    }
    const option_info* option = find_option(usage, name);
    if (name == CONFIG_OPTION.name) {
        error = "a config file cannot name another one";
        return false;
    }
    if (option == nullptr) {
        error = "unknown option '" + name + "' for 'tavrix " + usage.command + "'";
        return false;
    }
    for (const std::string& earlier : seen) {
        if (earlier == name && !option->repeatable) {
            error = "option '" + name + "' is given more than once";
            return false;
        }
    }
    seen.push_back(name);
    std::vector<std::string> values;
    if (!read_values(trim(line.substr(eq + 1)), values, error)) {
        return false;
    }
    if (values.size() != 1 && !option->repeatable) {
        error = "option '" + name + "' takes one value, not a list";
        return false;
    }
    for (const std::string& value : values) {
        if (option->value_name == nullptr) {
            if (value != "true" && value != "false") {
                error = "option '" + name + "' is a flag: true or false, not '" + value + "'";
                return false;
            }
            if (value == "true") {
                options.push_back({name, ""});
            }
            continue;
        }
        if (value.empty()) {
            error = "option '" + name + "' has an empty value";
            return false;
        }
        options.push_back({name, value});
    }
    return true;
}

}  // namespace

bool read_config_file(const command_usage& usage, const std::string& path, std::vector<option_occurrence>& options,
                      std::string& error) {
    if (path == "-") {
        error = "--config takes a file, not standard input";
        return false;
    }
    std::FILE* file = platform::open_file(path, "rb");
    if (file == nullptr) {
        error = "cannot open the config file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= MAX_CONFIG_BYTES) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "cannot read the config file '" + path + "'";
        return false;
    }
    if (text.size() > MAX_CONFIG_BYTES) {
        error = "'" + path + "' is not a config file: over 64 KiB";
        return false;
    }
    std::vector<std::string> seen;
    std::size_t line_number = 0;
    std::size_t start = 0;
    // A file saved with a byte-order mark (Notepad) starts with it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        start = 3;
    }
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++line_number;
        const auto fail = [&](const std::string& why) {
            error = path + ":" + std::to_string(line_number) + ": " + why;
            return false;
        };
        if (line.find('\0') != std::string::npos) {
            return fail("not a text file (a zero byte)");
        }
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            if (line != std::string("[") + usage.command + "]") {
                return fail("section " + line + " is not [" + usage.command +
                            "]: a config file holds the options of one command");
            }
            continue;
        }
        std::string why;
        if (!read_line(usage, line, options, seen, why)) {
            return fail(why);
        }
    }
    return true;
}

}  // namespace tavrix::tool
