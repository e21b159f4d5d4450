/*
 * Draws a one-line percentage on standard error, rewritten in place with a carriage return. It is
 * shown only when stderr is a terminal and the total reaches min_total. update redraws only when
 * the whole percent changes, and finish clears the line if anything was drawn.
 */
#include "progress.hpp"

#include <cstdio>
#include <unistd.h>

namespace tavrix::tool {

progress_line::progress_line(const char* command, std::size_t total, std::size_t min_total)
    : command_(command), total_(total), shown_(total >= min_total && isatty(fileno(stderr)) != 0) {}

void progress_line::update(std::size_t done) {
    if (!shown_) {
        return;
    }
    // Integer percent: 37 done of 200 gives 3700 / 200 = 18.
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent != last_percent_) {
        last_percent_ = percent;
        std::fprintf(stderr, "\rtavrix %s: %3d%% (%zu of %zu records)", command_, percent, done, total_);
        std::fflush(stderr);
    }
}

void progress_line::finish() {
    if (shown_ && last_percent_ >= 0) {
        // "\033[K" erases to the end of the line, leaving the cursor at column 0 for the next
        // output.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

}  // namespace tavrix::tool
