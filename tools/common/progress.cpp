// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/progress.hpp"

#include <cstdio>

#include "platform/console.hpp"

namespace tavrix::tool {

namespace {

// Nothing is drawn in a run's first second, and the line is redrawn at most every 200 ms after
// that.
constexpr auto QUIET_START = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(200);
// The clock is read once per this many calls.
constexpr std::uint32_t CALLS_PER_CHECK = 4096;

}  // namespace

progress_line::progress_line(const char* command)
    : command_(command), terminal_(platform::is_terminal(2)), start_(std::chrono::steady_clock::now()), last_(start_) {}

bool progress_line::due() {
    // Only every 4096th call reads the clock, so calling once per record stays cheap. The counter
    // wraps at 2^32, a multiple of 4096, so the spacing holds across the wrap.
    if (!terminal_ || ++calls_ % CALLS_PER_CHECK != 0) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < QUIET_START || now - last_ < REDRAW_EVERY) {
        return false;
    }
    last_ = now;
    // Marks that something is on screen, so finish() writes a clear only after a draw.
    shown_ = true;
    return true;
}

void progress_line::update(std::uint64_t done, std::uint64_t total) {
    if (!due()) {
        return;
    }
    if (total > 0) {
        // "\r\033[K" returns to the start of the line and erases it, so a shorter line leaves no
        // old characters behind. 50 of 200 records shows 25% in integer division.
        std::fprintf(stderr, "\r\033[Ktavrix %s: %3d%% (%llu of %llu records)", command_, int(done * 100 / total),
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    } else {
        std::fprintf(stderr, "\r\033[Ktavrix %s: %llu records", command_, static_cast<unsigned long long>(done));
    }
    std::fflush(stderr);
}

void progress_line::update_share(std::uint64_t done, double share) {
    if (!due()) {
        return;
    }
    if (share > 0) {
        // The share is truncated: 0.999 shows 99%. A share of 0 shows only the row count.
        std::fprintf(stderr, "\r\033[Ktavrix %s: %3d%% (%llu rows)", command_, int(share * 100),
                     static_cast<unsigned long long>(done));
    } else {
        std::fprintf(stderr, "\r\033[Ktavrix %s: %llu rows", command_, static_cast<unsigned long long>(done));
    }
    std::fflush(stderr);
}

void progress_line::finish() {
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace tavrix::tool
