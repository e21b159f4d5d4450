// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The POSIX side of the port list.
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "input/serial_ports.hpp"

namespace tavrix::tool {

namespace {

// Names in the folder without "." and "..", sorted because readdir gives no set order; a folder
// that cannot be opened gives an empty list, as /dev/serial/by-id does where it does not exist.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The path with its symbolic links followed, such as a by-id link to the device it points at; when
// realpath fails, the path comes back unchanged.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

bool is_serial_node(const std::string& name) {
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyAMA", "rfcomm", "cu.usbserial", "cu.usbmodem"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<serial_port> list_serial_ports() {
    std::vector<serial_port> ports;
    std::set<std::string> named;
    const std::string by_id = "/dev/serial/by-id";
    // The stable by-id names come first, each paired with the device it resolves to, and that
    // device is remembered so the /dev scan below does not list it a second time.
    for (const std::string& name : entries(by_id)) {
        const std::string path = by_id + "/" + name;
        const std::string device = resolved(path);
        ports.push_back({path, device});
        named.insert(device);
    }
    for (const std::string& name : entries("/dev")) {
        const std::string device = "/dev/" + name;
        struct stat info {};
        // A /dev name counts only if it has a known serial prefix, is not already named by a by-id
        // link, and is a character device.
        if (is_serial_node(name) && named.count(device) == 0 && stat(device.c_str(), &info) == 0 &&
            S_ISCHR(info.st_mode)) {
            ports.push_back({device, device});
        }
    }
    return ports;
}

}  // namespace tavrix::tool
