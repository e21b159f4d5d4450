#include "input/stop_signals.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <csignal>

namespace tavrix::tool {

namespace {

int stop_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_stop_signal(int) {
    stop_flag = 1;
    const char byte = 1;
    // Full pipe: a byte is already waiting, which is all that matters.
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

}  // namespace

int install_stop_signals() {
    if (stop_pipe[0] < 0) {
        if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        // A vanished reader of a socket or pipe is an error to handle, not a death.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return stop_pipe[0];
}

bool stop_requested() { return stop_flag != 0; }

}  // namespace tavrix::tool
