// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/start_choices.hpp"

#include "platform/desktop.hpp"
#include "platform/files.hpp"

namespace tavrix::tool {

// A leading '-' is refused so that an option parser cannot take the value for an option. Bytes
// below 0x20 and 0x7F are refused, which also rejects line breaks in a value. The empty string
// passes.
bool plain_value(const std::string& value) {
    if (!value.empty() && value[0] == '-') {
        return false;
    }
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool resolve_from_home(const std::string& name, std::string& value) {
    // Only "calibration" and "out" name files. Other names, empty values and absolute paths pass
    // unchanged and return true.
    if ((name != "calibration" && name != "out") || value.empty() || platform::is_absolute_path(value)) {
        return true;
    }
    const std::string home = platform::home_folder();
    if (home.empty()) {
        return false;
    }
    value = platform::join_path(home, value);
    return true;
}

std::string new_record_path(const std::string& record) {
    if (platform::facts_of_path(record).kind == platform::file_kind::missing) {
        return record;
    }
    std::string stem = record;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".cal") == 0) {
        stem.resize(stem.size() - 4);
    }
    std::string path = stem + "-new.cal";
    for (int n = 2; platform::facts_of_path(path).kind != platform::file_kind::missing; ++n) {
        path = stem + "-new-" + std::to_string(n) + ".cal";
    }
    return path;
}

// A port, a record and at least one output are checked before the record's existence. A missing
// record is named by the path as given.
std::string cannot_track(const settings_file& chosen) {
    const auto calibration = chosen.text("calibration");
    if (!chosen.text("device") || !calibration || !(chosen.text("opentrack") || chosen.text("out"))) {
        return "choose the port, the calibration record and an output (opentrack or a CSV file)";
    }
    if (platform::facts_of_path(*calibration).kind == platform::file_kind::missing) {
        return "there is no calibration record at " + *calibration + " (give its full path)";
    }
    return {};
}

}  // namespace tavrix::tool
