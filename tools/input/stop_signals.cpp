// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/stop_signals.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "input/reader_thread.hpp"
#include "platform/stop_signals.hpp"

namespace tavrix::tool {

namespace {

std::mutex sleep_mutex;
std::condition_variable stop_seen;
std::mutex inbox_mutex;  // the inbox is not let go while it is being woken
source_inbox* woken_inbox = nullptr;

// Runs on an ordinary thread (see platform::install_stop_handlers).
void wake_waiters(void*) {
    { std::lock_guard<std::mutex> lock(sleep_mutex); }
    stop_seen.notify_all();
    std::lock_guard<std::mutex> lock(inbox_mutex);
    if (woken_inbox != nullptr) {
        woken_inbox->wake();
    }
}

}  // namespace

void install_stop_signals(source_inbox* inbox) {
    {
        std::lock_guard<std::mutex> lock(inbox_mutex);
        woken_inbox = inbox;
    }
    platform::install_stop_handlers(wake_waiters, nullptr);
}

void forget_stop_inbox() {
    std::lock_guard<std::mutex> lock(inbox_mutex);
    woken_inbox = nullptr;
}

bool stop_requested() { return platform::stop_requested(); }

bool sleep_unless_stopped(std::chrono::steady_clock::time_point due) {
    std::unique_lock<std::mutex> lock(sleep_mutex);
    return !stop_seen.wait_until(lock, due, [] { return platform::stop_requested(); });
}

bool take_recentre_request() { return platform::take_recentre_request(); }

}  // namespace tavrix::tool
