// A progress line on stderr for long runs: shown only when stderr is a
// terminal, so that logs and pipes stay clean, and only once a run has taken
// more than a second, so that short runs stay quiet.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrix::tool {

class progress_line {
public:
    explicit progress_line(const char* command);
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    ~progress_line() { finish(); }

    // `done` records of `total` (0: not known, e.g. from a pipe). Cheap
    // enough to call for every record.
    void update(std::uint64_t done, std::uint64_t total);
    // The share done, 0..1, for work counted in bytes of input.
    void update_share(std::uint64_t done, double share);
    // Clears the line.
    void finish();

private:
    bool due();
    const char* command_;
    bool terminal_;
    bool shown_ = false;
    std::uint32_t calls_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tavrix::tool
