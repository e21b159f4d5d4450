// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/stop_signals.hpp"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <unistd.h>
#  include <csignal>
#endif

namespace tavrix::platform {
namespace {

std::atomic<int> wakes{0};
void count_wake(void*) { ++wakes; }

bool wait_until(const std::atomic<int>& value, int at_least) {
    for (int i = 0; i < 1000 && value < at_least; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return value >= at_least;
}

// Each way a user or the system asks a program to stop: it only sets the
// request and wakes the waiting loop, and the program goes on to finish.
TEST(StopSignals, EachStopRequestWakesTheLoopAndLeavesTheProgramRunning) {
    install_stop_handlers(count_wake, nullptr);
    ASSERT_TRUE(stop_handlers_installed());
#ifdef _WIN32
    // Ctrl-C as the console delivers it, to every program on this console.
    clear_stop_request();
    wakes = 0;
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        << "no console to send Ctrl-C on (under wine: standard input must be a terminal); error " << GetLastError();
    EXPECT_TRUE(wait_until(wakes, 1));
    EXPECT_TRUE(stop_requested());
#else
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        clear_stop_request();
        wakes = 0;
        ASSERT_EQ(kill(getpid(), s), 0);
        EXPECT_TRUE(wait_until(wakes, 1)) << "signal " << s;
        EXPECT_TRUE(stop_requested()) << "signal " << s;
    }
#endif
    clear_stop_request();
    EXPECT_FALSE(stop_requested());
    wakes = 0;
    request_stop();
    EXPECT_TRUE(wait_until(wakes, 1));
    EXPECT_TRUE(stop_requested());
    clear_stop_request();
}

// Ctrl-C pressed on the program's terminal by tests/tools_platform/
// console_ctrl_c.py, which waits for the line printed here.
TEST(StopSignals, CtrlCPressedOnTheTerminalStopsTheProgram) {
    if (std::getenv("TAVRIX_TEST_PRESS_CTRL_C") == nullptr) {
        GTEST_SKIP() << "needs someone to press Ctrl-C (TAVRIX_TEST_PRESS_CTRL_C, console_ctrl_c.py)";
    }
    clear_stop_request();
    wakes = 0;
    install_stop_handlers(count_wake, nullptr);
    std::printf("waiting for Ctrl-C\n");
    std::fflush(stdout);
    EXPECT_TRUE(wait_until(wakes, 1));
    EXPECT_TRUE(stop_requested());
    clear_stop_request();
}

}  // namespace
}  // namespace tavrix::platform
