// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "emulate/paced_send.hpp"

#include <cstdio>
#include <vector>

#include "input/record_pacer.hpp"
#include "input/stop_signals.hpp"

namespace tavrix::tool {

// The outer loop serves one reader per pass, and the inner loop paces records to it. `record` is
// replaced only after a send succeeds, so after a reader goes away the next one gets that same
// record first, with a fresh corruption draw.
send_totals send_paced(record_feed& feed, const raw_record& first, bool loop, emulated_link& link,
                       stream_corruption& corruption) {
    send_totals totals;
    raw_record record = first;
    bool have = true;
    std::vector<std::uint8_t> wire;
    while (have && !totals.stopped) {
        if (!link.wait_for_reader()) {
            totals.stopped = true;
            break;
        }
        // Paced from the moment a reader is there; a new reader starts a new pace.
        record_pacer pacer(pace_clock::now());
        while (have) {
            // `due` is worked out from the record's bytes, measured from this pass's start time.
            const auto due = pacer.due(record.data());
            if (!sleep_unless_stopped(due)) {
                totals.stopped = true;
                break;
            }
            corrupt_record(corruption, record.data(), record.size(), wire);
            if (!link.send(wire.data(), wire.size())) {
                std::fprintf(stderr, "tavrix emulate: the reader went away; waiting for the next\n");
                break;
            }
            ++totals.records;
            totals.bytes += wire.size();
            // With `loop`, the end of the feed rewinds it and takes the first record again. If
            // that also fails, as with an empty feed, `have` stays false, both loops end and
            // `stopped` stays false.
            have = take_record(feed, record);
            if (!have && loop) {
                rewind_feed(feed);
                have = take_record(feed, record);
            }
        }
    }
    return totals;
}

}  // namespace tavrix::tool
