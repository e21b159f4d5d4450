// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace tavrix::platform {

int run_program(const std::vector<std::string>& command) {
    if (command.empty()) {
        return PROGRAM_FAILED;
    }
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // An ignored signal stays ignored across exec: the program gets the
    // default actions the tool set aside for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        return started == ENOENT ? PROGRAM_NOT_FOUND : PROGRAM_FAILED;
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0 || !WIFEXITED(status)) {
        return PROGRAM_FAILED;
    }
    // glibc reports a program it could not find as exit status 127 of the child.
    return WEXITSTATUS(status) == 127 ? PROGRAM_NOT_FOUND : WEXITSTATUS(status);
}

}  // namespace tavrix::platform
