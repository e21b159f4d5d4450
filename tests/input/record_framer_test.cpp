// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Framing raw records out of a byte stream with lost, extra and garbage bytes.
#include "input/record_framer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tavrix::tool {
namespace {

// A record of `format` with `counter` and channel bytes that never look
// like a header on their own.
raw_record make_record(int format, int counter) {
    raw_record r{};
    if (format == 0) {
        r[0] = static_cast<std::uint8_t>((counter & 1) << 6);
        r[1] = static_cast<std::uint8_t>(counter >> 1);
    } else {
        r[0] = 1;
        r[1] = static_cast<std::uint8_t>(counter);
    }
    for (std::size_t i = 2; i < r.size(); ++i) {
        r[i] = static_cast<std::uint8_t>(0x55 + i);
    }
    return r;
}

struct framer_case {
    const char* name;
    int format;
    std::vector<int> counters;  // of the records sent, in order
    // Changes to the bytes: at byte offset, -1 removes a byte, else inserts it.
    std::vector<std::pair<std::size_t, int>> edits;
    std::uint64_t records;
    std::uint64_t skipped_bytes;
    std::uint64_t dropped_records;
    std::vector<int> resync_steps;  // the non-zero resync steps handed on, in order
};

std::vector<int> run(int from, int count, int modulus) {
    std::vector<int> counters;
    for (int i = 0; i < count; ++i) {
        counters.push_back((from + i) % modulus);
    }
    return counters;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RecordFramer, HandsOnOnlyConfirmedRecordsAndCountsWhatWasLost) {
    const std::vector<int> wrap0 = run(250, 20, 256);
    const std::vector<int> wrap1 = run(120, 20, 128);
    std::vector<int> gap = run(0, 10, 256);
    gap.insert(gap.end(), {12, 13, 14, 15});  // the unit lost records 10 and 11
    std::vector<int> repeated = run(0, 10, 256);
    repeated.insert(repeated.begin() + 5, 4);  // record 4 sent twice
    const framer_case cases[] = {
        {"clean, counter wraps", 0, wrap0, {}, 20, 0, 0, {}},
        {"clean, format 1 wraps at 128", 1, wrap1, {}, 20, 0, 0, {}},
        {"garbage before the first record", 0, wrap0, {{0, 0x13}, {0, 0x7F}, {0, 0x22}}, 20, 3, 0, {}},
        // The record with the extra byte is not confirmed by what follows it:
        // it is dropped with the byte instead of reaching the library.
        {"a byte inserted inside a record", 0, wrap0, {{5 * 20 + 7, 0x33}}, 19, 21, 1, {}},
        {"a byte inserted before a header", 0, wrap0, {{5 * 20, 0x33}}, 19, 21, 1, {}},
        {"a byte lost inside a record", 0, wrap0, {{5 * 20 + 7, -1}}, 19, 19, 1, {}},
        // The record before a cut header cannot be confirmed either.
        {"a header byte lost", 1, wrap1, {{5 * 20, -1}}, 18, 39, 2, {}},
        {"records lost by the unit", 0, gap, {}, 14, 0, 2, {}},
        {"a record sent twice", 0, repeated, {}, 11, 0, 0, {}},
        // A counter that steps back or leaps is a resync: the last record
        // before it is doubted, and the clock goes on by what the skipped
        // bytes stand for, never by the counter's leap.
        {"the counter steps back", 0, joined(run(0, 10, 256), run(3, 10, 256)), {}, 19, 20, 1, {2}},
        {"the counter leaps forward", 1, joined(run(0, 10, 128), run(90, 10, 128)), {}, 19, 20, 1, {2}},
        {"a byte lost, then the counter steps back",
         0,
         joined(run(40, 10, 256), run(0, 10, 256)),
         {{10 * 20 + 3, -1}},
         18,
         39,
         2,
         {3}},
    };
    for (const framer_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        std::vector<raw_record> sent;
        for (int counter : c.counters) {
            const raw_record r = make_record(c.format, counter);
            sent.push_back(r);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        // Edits apply from the back so earlier offsets stay put.
        for (auto it = c.edits.rbegin(); it != c.edits.rend(); ++it) {
            if (it->second < 0) {
                bytes.erase(bytes.begin() + std::ptrdiff_t(it->first));
            } else {
                bytes.insert(bytes.begin() + std::ptrdiff_t(it->first), std::uint8_t(it->second));
            }
        }
        // Fed in uneven pieces, as a line delivers them; the end of the
        // stream confirms the last record.
        record_framer framer;
        std::vector<raw_record> out;
        std::vector<int> resyncs;
        auto take = [&](const raw_record& r, int resync_steps) {
            out.push_back(r);
            if (resync_steps != 0) {
                resyncs.push_back(resync_steps);
            }
        };
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            const std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
            framer.push(bytes.data() + at, n, take);
        }
        EXPECT_EQ(out.size(), c.records - 1) << "the last record waits for what follows";
        framer.finish(true, take);
        EXPECT_EQ(framer.counts().records, c.records);
        EXPECT_EQ(out.size(), c.records);
        EXPECT_EQ(framer.counts().skipped_bytes, c.skipped_bytes);
        EXPECT_EQ(framer.counts().dropped_records, c.dropped_records);
        EXPECT_EQ(resyncs, c.resync_steps);
        // Every record handed on is one that was sent, byte for byte.
        for (const raw_record& r : out) {
            EXPECT_NE(std::find(sent.begin(), sent.end(), r), sent.end());
        }
        // 20 bytes per record plus the skipped ones account for every byte.
        EXPECT_EQ(c.records * RAW_RECORD_BYTES + c.skipped_bytes, bytes.size());
    }
}

TEST(RecordFramer, ARestartCountsNothingMissedMeanwhile) {
    record_framer framer;
    int records = 0;
    for (int from : {0, 100}) {
        std::vector<std::uint8_t> bytes;
        for (int counter : run(from, 10, 256)) {
            const raw_record r = make_record(0, counter);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        // Half a record left over from before the source went away.
        framer.push(bytes.data(), bytes.size() - 10, [&](const raw_record&, int) { ++records; });
        framer.restart();
    }
    EXPECT_EQ(records, 18);
    EXPECT_EQ(framer.counts().dropped_records, 0u);
    EXPECT_EQ(framer.counts().skipped_bytes, 0u);
}

TEST(RecordFramer, FindsNoLockInNoise) {
    record_framer framer;
    std::vector<std::uint8_t> noise(2000);
    std::uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    int records = 0;
    framer.push(noise.data(), noise.size(), [&](const raw_record&, int) { ++records; });
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(framer.locked());
    EXPECT_EQ(framer.counts().skipped_bytes, noise.size() - (LOCK_RECORDS * RAW_RECORD_BYTES - 1));
}

// The framer reads a header as the library's decoder does, through the same
// reader, and takes for one only what the unit sends: a format 1 counter
// byte above 127 is no header.
TEST(RecordFramer, ReadsEveryHeaderAsTheLibrary) {
    for (unsigned byte0 = 0; byte0 < 256; ++byte0) {
        for (unsigned byte1 = 0; byte1 < 256; ++byte1) {
            const std::uint8_t bytes[2] = {std::uint8_t(byte0), std::uint8_t(byte1)};
            raw_record_bytes record{};
            record[0] = bytes[0];
            record[1] = bytes[1];
            const record_counter library = read_record_counter(record.data());
            const record_header framer = read_header(bytes);
            const bool sent = library.known && (library.format == 0 || byte1 < 128);
            ASSERT_EQ(framer.format, sent ? library.format : -1) << byte0 << " " << byte1;
            if (sent) {
                ASSERT_EQ(framer.counter, library.sample_counter) << byte0 << " " << byte1;
            }
        }
    }
}

}  // namespace
}  // namespace tavrix::tool
