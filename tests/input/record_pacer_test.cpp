// A recording's pace: when each record is due, from its sample counter.
#include "input/record_pacer.hpp"

#include <gtest/gtest.h>

#include "input/record_framer.hpp"

namespace tavrix::tool {
namespace {

TEST(RecordPacer, FollowsTheCounterAt160PerSecond) {
    struct record_case {
        std::uint8_t byte0;
        std::uint8_t byte1;
        double due_s;
    };
    // Format 0: counter = byte1 * 2 + bit 6 of byte 0; format 1: byte 1.
    const record_case records[] = {
        {0x40, 0x7E, 0.0},        // 253
        {0x00, 0x7F, 1 / 160.0},  // 254
        {0x40, 0x7F, 2 / 160.0},  // 255
        {0x00, 0x00, 3 / 160.0},  // 0: wrapped
        {0x00, 0x01, 5 / 160.0},  // 2: one record lost on the way
        {0x00, 0x01, 5 / 160.0},  // 2 again: sent twice
        {0x3F, 0x00, 5 / 160.0},  // no known format: with the one before
    };
    const auto start = pace_clock::time_point{};
    record_pacer pacer(start);
    for (const record_case& r : records) {
        raw_record bytes{};
        bytes[0] = r.byte0;
        bytes[1] = r.byte1;
        const double due = std::chrono::duration<double>(pacer.due(bytes.data()) - start).count();
        EXPECT_NEAR(due, r.due_s, 1e-9) << int(r.byte0) << " " << int(r.byte1);
    }
}

}  // namespace
}  // namespace tavrix::tool
