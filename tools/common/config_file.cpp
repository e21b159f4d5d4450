// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/config_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/config_lines.hpp"
#include "platform/files.hpp"

namespace tavrix::tool {

namespace {

// Options fit in a few hundred bytes; anything this large was named by mistake
// (a recording, say), and is refused before it is read into memory.
constexpr long MAX_CONFIG_BYTES = 64 * 1024;

// One "name = value" line as the command's occurrences.
bool take_line(const command_usage& usage, const config_line& line, std::vector<option_occurrence>& options,
               std::vector<std::string>& seen, std::string& error) {
    // A section line is accepted only when its whole trimmed text is exactly "[" + command + "]",
    // e.g. "[live]" for live. It adds no option, and any other section stops the file there.
    if (line.section) {
        if (line.name != std::string("[") + usage.command + "]") {
            error = "section " + line.name + " is not [" + usage.command +
                    "]: a config file holds the options of one command";
            return false;
        }
        return true;
    }
    std::string name = line.name;
    // Names may be written with the command line's leading dashes, so "--out" and "out" look up
    // the same option.
    if (name.rfind("--", 0) == 0) {
        name.erase(0, 2);
    }
    const option_info* option = find_option(usage, name);
    // This is checked before the lookup result is used, so naming config in a file gets its own
    // message whether or not the usage lists it.
    if (name == CONFIG_OPTION.name) {
        error = "a config file cannot name another one";
        return false;
    }
    if (option == nullptr) {
        error = "unknown option '" + name + "' for 'tavrix " + usage.command + "'";
        return false;
    }
    // A non-repeatable name seen on an earlier line of this file is refused. A repeatable one may
    // recur, and each line's values are appended in file order.
    for (const std::string& earlier : seen) {
        if (earlier == name && !option->repeatable) {
            error = "option '" + name + "' is given more than once";
            return false;
        }
    }
    seen.push_back(name);
    // A non-repeatable option needs exactly one value: [] and [a, b] are refused for it, while [a]
    // passes as one value.
    if (line.values.size() != 1 && !option->repeatable) {
        error = "option '" + name + "' takes one value, not a list";
        return false;
    }
    for (const config_value& given : line.values) {
        const std::string& value = given.text;
        // A flag takes true or false. True adds one occurrence with an empty value, as a bare
        // --flag does, and false adds nothing, so the flag stays off.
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
        // An empty value, bare or a quoted "", is refused for an option that takes one.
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
    // Reading stops once more than MAX_CONFIG_BYTES are held, so an oversized file costs about one
    // buffer past the limit before the size check below refuses it.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= MAX_CONFIG_BYTES) {
        text.append(buffer, got);
    }
    // The error state is taken before fclose releases the stream.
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
    // Names met so far, shared across every line of this file through the lambda, for the
    // duplicate check.
    std::vector<std::string> seen;
    return read_config_lines(
        text, path,
        [&](const config_line& line, std::string& why) { return take_line(usage, line, options, seen, why); }, error);
}

}  // namespace tavrix::tool
