// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The emulated unit at work: records sent at their own pace while a reader
// is there (a new reader starts a new pace), corrupted on the way as asked,
// until the feed ends or a stop is asked for.
#pragma once

#include <cstdint>

#include "emulate/emulated_link.hpp"
#include "emulate/record_feed.hpp"
#include "emulate/stream_corruption.hpp"

namespace tavrix::tool {

struct send_totals {
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    bool stopped = false;  // by a stop request, not the feed's end
};

// Sends `first` (already taken from the feed) and every record after it;
// with `loop` the feed starts again at its end, forever.
send_totals send_paced(record_feed& feed, const raw_record& first, bool loop, emulated_link& link,
                       stream_corruption& corruption);

}  // namespace tavrix::tool
