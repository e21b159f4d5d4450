// A recording's own pace: each record is due when the sample counter says,
// at 160 counter steps a second from the first record.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrix::tool {

using pace_clock = std::chrono::steady_clock;

class record_pacer {
public:
    explicit record_pacer(pace_clock::time_point start) : start_(start) {}
    // When `record` is due; a record of no known format, or one that repeats
    // the counter, is due with the one before it.
    pace_clock::time_point due(const std::uint8_t* record);
    // The next record starts the stream again (a loop): it comes one step on.
    void restart_stream() {
        previous_counter_ = -1;
        ++steps_;
    }
    std::int64_t counter_steps() const { return steps_; }

private:
    pace_clock::time_point start_;
    std::int64_t steps_ = 0;
    int previous_counter_ = -1;
    bool first_ = true;
};

}  // namespace tavrix::tool
