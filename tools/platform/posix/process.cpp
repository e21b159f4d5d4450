// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>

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
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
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
