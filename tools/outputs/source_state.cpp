// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/source_state.hpp"

#include <cstdio>

#include "common/json_text.hpp"

namespace tavrix::tool {

// Builds the one-line text and the JSON for a source's state, and puts that JSON into another
// object as its first member. The JSON carries the text as its "text" member, so both pages show
// the same line. Under one second no " for N s" is added, so 0.4 s silent reads "silent" and 7.2 s
// reads "silent for 7 s".
std::string source_state_text(const source_state& source) {
    char since[32] = "";
    if (source.seconds >= 1) {
        std::snprintf(since, sizeof since, " for %.0f s", source.seconds);
    }
    // Any other state, such as "open" or "ended", is shown under its own name.
    std::string words = source.state;
    if (source.state == "waiting") {
        words = "waiting for bytes";
    } else if (source.state == "silent") {
        words = std::string("silent") + since;
    } else if (source.state == "lost") {
        words = std::string("lost") + since + ", retrying";
    }
    return source.name + ": " + words + " (" + source.detail + ")";
}

std::string source_state_json(const source_state& source) {
    return "{\"name\":" + json_string(source.name) + ",\"state\":" + json_string(source.state) +
           ",\"seconds\":" + json_number(source.seconds, 1) + ",\"detail\":" + json_string(source.detail) +
           ",\"text\":" + json_string(source_state_text(source)) + "}";
}

std::string with_source_state(const std::string& object_json, const source_state& source) {
    const std::size_t brace = object_json.find('{');
    // With no brace, the input is dropped and a new object holding only "source" is returned.
    if (brace == std::string::npos) {
        return "{\"source\":" + source_state_json(source) + "}";
    }
    // The object counts as empty when the first non-blank after '{' is its last '}'. "{ }" gets no
    // comma; "{\"a\":1}" becomes "{\"source\":…,\"a\":1}".
    const bool empty = object_json.find_first_not_of(" \t\r\n", brace + 1) == object_json.rfind('}');
    return object_json.substr(0, brace + 1) + "\"source\":" + source_state_json(source) + (empty ? "" : ",") +
           object_json.substr(brace + 1);
}

}  // namespace tavrix::tool
