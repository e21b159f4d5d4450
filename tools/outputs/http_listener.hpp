// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A page server's listening thread. The HTTP library's stop() does nothing
// until its server has begun listening, so a server stopped right after it was
// started (a run that ends at once, a signal on a busy machine) would listen on
// for ever and the join would never return.
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tavrix::tool {

inline std::thread start_listening(httplib::Server& server) {
    return std::thread([&server] { server.listen_after_bind(); });
}

inline void stop_listening(httplib::Server& server, std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    // Bounded: a listen that failed at once never reports running.
    for (int waited_ms = 0; waited_ms < 2000 && !server.is_running(); ++waited_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.stop();
    thread.join();
}

}  // namespace tavrix::tool
