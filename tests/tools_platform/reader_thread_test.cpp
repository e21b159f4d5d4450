// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/reader_thread.hpp"

#include <gtest/gtest.h>
#include <map>

namespace tavrix::tool {
namespace {

using clock = std::chrono::steady_clock;

// A source that hands out COUNT bytes (its number, then a running count) a
// few at a time with pauses, then fails.
read_function counting_source(int number, int count) {
    // The lambda is not mutable, so the running count sits behind a shared_ptr; copies of the
    // returned function share one count.
    auto sent = std::make_shared<int>(0);
    return [number, count, sent](std::uint8_t* buffer, std::size_t size, std::string& error) -> long {
        if (*sent >= count) {
            error = "source " + std::to_string(number) + " ended";
            return -1;
        }
        // When the count stands at 3, 10, 17 and so on, the source pauses 1 ms and gives a single
        // byte, so chunks arrive in uneven sizes. Byte i of source n is n*64 + i%64: byte 69 of
        // source 1 is 64 + 5 = 69.
        if (*sent % 7 == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++*sent;
            buffer[0] = std::uint8_t(number * 64 + (*sent - 1) % 64);
            return 1;
        }
        long n = 0;
        // At most five bytes per call, never past the buffer or the count.
        while (n < long(size) && n < 5 && *sent < count) {
            buffer[n++] = std::uint8_t(number * 64 + *sent % 64);
            ++*sent;
        }
        return n;
    };
}

// Two readers post into one inbox at the same time; each source's bytes must still come complete
// and in order, followed by its failure with its message.
TEST(ReaderThread, EverySourcesBytesArriveInOrderThenItsEnd) {
    source_inbox inbox;
    std::map<int, std::vector<std::uint8_t>> got;
    std::map<int, std::string> ended;
    {
        reader_thread a(0, counting_source(0, 500), inbox);
        reader_thread b(1, counting_source(1, 800), inbox);
        const auto give_up = clock::now() + std::chrono::seconds(10);
        // Stops once both failures have arrived or ten seconds pass; each take waits at most 100
        // ms.
        while (ended.size() < 2 && clock::now() < give_up) {
            for (source_chunk& chunk : inbox.take(clock::now() + std::chrono::milliseconds(100))) {
                if (chunk.failed) {
                    ended[chunk.source] = chunk.error;
                } else {
                    got[chunk.source].insert(got[chunk.source].end(), chunk.bytes.begin(), chunk.bytes.end());
                }
            }
        }
    }
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], "source 1 ended");
    for (const auto& [source, count] : std::map<int, int>{{0, 500}, {1, 800}}) {
        ASSERT_EQ(got[source].size(), std::size_t(count)) << source;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(got[source][std::size_t(i)], std::uint8_t(source * 64 + i % 64)) << source << " at " << i;
        }
    }
}

// With nothing posted, take returns empty at its deadline (45 ms leaves room for clock
// granularity); wake() ends a ten-second take early, also empty.
TEST(ReaderThread, TakeEndsAtItsDeadlineOrWhenWoken) {
    source_inbox inbox;
    auto start = clock::now();
    EXPECT_TRUE(inbox.take(start + std::chrono::milliseconds(50)).empty());
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(45));

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inbox.wake();
    });
    start = clock::now();
    EXPECT_TRUE(inbox.take(start + std::chrono::seconds(10)).empty());
    EXPECT_LT(clock::now() - start, std::chrono::seconds(5));
    waker.join();
}

// A loop that falls behind holds the readers back instead of growing; a
// reader held back still stops when told to.
TEST(ReaderThread, AFullInboxHoldsTheReaderBack) {
    // The test expects this inbox to hold no more than 64 bytes plus one read of up to 32.
    source_inbox inbox(64);
    auto endless = [](std::uint8_t* buffer, std::size_t size, std::string&) -> long {
        std::fill(buffer, buffer + size, std::uint8_t(0x5a));
        // Never ends or fails: each call fills the buffer and reports at most 32 bytes.
        return long(size < 32 ? size : 32);
    };
    {
        reader_thread reader(0, endless, inbox);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::size_t held = 0;
        // A deadline of now returns what is already there without waiting.
        for (const source_chunk& chunk : inbox.take(clock::now())) {
            held += chunk.bytes.size();
        }
        EXPECT_GT(held, 0u);
        EXPECT_LE(held, 64u + 32u);
        // Gives the reader time to fill the inbox again, so it is blocked posting when the block
        // ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }  // stops while waiting to post
}

}  // namespace
}  // namespace tavrix::tool
