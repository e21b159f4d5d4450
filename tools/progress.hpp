// A progress line on stderr for long runs, shown only when stderr is a
// terminal so that logs and pipes stay clean.
#pragma once

#include <cstddef>

namespace tavrix::tool {

class progress_line {
public:
    // `total` items; nothing is shown for fewer than `min_total`.
    progress_line(const char* command, std::size_t total, std::size_t min_total);
    void update(std::size_t done);
    void finish();

private:
    const char* command_;
    std::size_t total_;
    bool shown_;
    int last_percent_ = -1;
};

}  // namespace tavrix::tool
