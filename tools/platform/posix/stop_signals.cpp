// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/stop_signals.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace tavrix::platform {

namespace {

int stop_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_flag = 0;
volatile std::sig_atomic_t recentre_flag = 0;
std::atomic<stop_wake> wake_function{nullptr};
std::atomic<void*> wake_context{nullptr};
std::atomic<bool> installed{false};

void poke_watcher() {
    const char byte = 1;
    // A full pipe already holds a byte for the watcher, which is all that matters.
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

extern "C" void tavrix_platform_on_stop_signal(int) {
    const int saved = errno;
    stop_flag = 1;
    poke_watcher();
    errno = saved;
}

extern "C" void tavrix_platform_on_recentre_signal(int) {
    const int saved = errno;
    recentre_flag = 1;
    poke_watcher();
    errno = saved;
}

// A signal handler may do almost nothing; this thread does the rest on its behalf.
void watch_stop_pipe() {
    char bytes[16];
    for (;;) {
        const ssize_t n = read(stop_pipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        const stop_wake wake = wake_function.load();
        if (wake != nullptr) {
            wake(wake_context.load());
        }
    }
}

}  // namespace

void install_stop_handlers(stop_wake wake, void* context) {
    wake_context = context;
    wake_function = wake;
    if (installed.exchange(true)) {
        return;
    }
    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        installed = false;
        return;
    }
    // The handler must never block on a full pipe.
    fcntl(stop_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread(watch_stop_pipe).detach();
    struct sigaction action {};
    action.sa_handler = tavrix_platform_on_stop_signal;
    sigemptyset(&action.sa_mask);
    // A closed terminal or a service manager's hang-up ends the run the same way.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
    struct sigaction recentre {};
    recentre.sa_handler = tavrix_platform_on_recentre_signal;
    sigemptyset(&recentre.sa_mask);
    recentre.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &recentre, nullptr);
    // A vanished reader of a socket or pipe is an error to handle, not a death.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() { return stop_flag != 0; }

void request_stop() {
    stop_flag = 1;
    if (installed) {
        poke_watcher();
    }
}

void clear_stop_request() { stop_flag = 0; }

bool stop_handlers_installed() { return installed; }

bool take_recentre_request() {
    if (recentre_flag == 0) {
        return false;
    }
    recentre_flag = 0;
    return true;
}

void request_recentre() {
    recentre_flag = 1;
    if (installed) {
        poke_watcher();
    }
}

}  // namespace tavrix::platform
