// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/desktop.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.hpp"

namespace tavrix::platform {

bool open_in_browser(const std::string& url, std::string& error) {
    // Run directly, never through a shell.
    const int status = run_program({"xdg-open", url});
    if (status == PROGRAM_NOT_FOUND) {
        error = "xdg-open is not installed (Debian package xdg-utils); open " + url + " yourself";
        return false;
    }
    if (status != 0) {
        error = "xdg-open could not open a browser; open " + url + " yourself";
        return false;
    }
    return true;
}

namespace {

// An existing path (EEXIST) is accepted only if stat says it is a folder, so a plain file of that
// name fails with its own message; the 0700 mode applies only to a folder made here.
bool make_folder(const std::string& folder, std::string& error) {
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat facts {};
        if (stat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
            return true;
        }
        error = "cannot use " + folder + " for the settings: it is not a folder";
        return false;
    }
    error = "cannot create the settings folder " + folder + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool settings_folder(std::string& folder, std::string& error) {
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // If XDG_CONFIG_HOME is unset, empty or relative, HOME is used instead. With HOME=/home/u, for
    // example, the folder is /home/u/.config/tavrix.
    if (config != nullptr && config[0] == '/') {
        base = config;
        if (!make_folder(base, error)) {
            return false;
        }
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            error = "neither XDG_CONFIG_HOME nor HOME names a folder for the settings";
            return false;
        }
        // mkdir makes only one level, so .config is made before tavrix under it.
        base = std::string(home) + "/.config";
        if (!make_folder(base, error)) {
            return false;
        }
    }
    folder = base + "/tavrix";
    return make_folder(folder, error);
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME gives an empty string, the "none" answer.
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string();
}

// An empty path counts as not absolute.
bool is_absolute_path(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace tavrix::platform
