// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/source_watch.hpp"

#include <cstdio>

namespace tavrix::tool {

namespace {

// Rounds with printf's "%.0f", so 4.6 seconds becomes "5 s".
std::string whole_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

}  // namespace

// The checks run in a fixed order: ended before retrying, retrying before not open. A watch that
// is both ended and retrying therefore shows as ended. For an open source, silence is judged
// before the first-bytes check, so a source that may fall silent and never sent bytes turns
// "silent" after SILENCE_HINT_S instead of staying "waiting".
source_state source_state_of(const source_address& source, const source_watch& watch) {
    source_state out;
    out.name = source.where == "-" ? "standard input" : source.where;
    if (watch.ended) {
        out.state = "ended";
        out.detail = watch.why.empty() ? "the input ended" : watch.why;
        return out;
    }
    if (watch.retrying) {
        out.state = "lost";
        out.seconds = watch.quiet_s;
        out.detail = (watch.why.empty() ? "not there" : watch.why) + "; trying again every second";
        return out;
    }
    if (!watch.open) {
        out.state = "opening";
        out.detail = "opening " + describe(source);
        return out;
    }
    out.seconds = watch.quiet_s;
    // A file or a pipe may pause for as long as its writer likes; a unit's
    // line sends 160 records a second, so a long quiet means no unit on it.
    if (may_fall_silent(source) && watch.quiet_s >= SILENCE_HINT_S) {
        out.state = "silent";
        out.detail = "no bytes for " + whole_seconds(watch.quiet_s) + ": is the unit on, is this its port?";
    } else if (!watch.bytes_came) {
        out.state = "waiting";
        out.detail = "open, waiting for the first bytes";
    } else if (watch.quiet_s >= 1.0) {
        out.state = "waiting";
        out.detail = "no bytes for " + whole_seconds(watch.quiet_s);
    } else {
        out.state = "open";
        // seconds is zeroed so no quiet time is shown while bytes flow.
        out.seconds = 0;
        out.detail = "bytes arriving";
    }
    return out;
}

source_watch watch_of(const source_status& status) {
    source_watch watch;
    // The silent phase still counts as open; the silent state is then judged here from quiet_s and
    // the kind of source.
    watch.open = status.phase == source_phase::open || status.phase == source_phase::silent;
    watch.ended = status.phase == source_phase::ended;
    // Retrying is kept only for a source that is neither open nor ended, so a retry flag cannot
    // override either of those states.
    watch.retrying = status.retrying && !watch.open && !watch.ended;
    watch.bytes_came = status.bytes_came;
    watch.quiet_s = status.seconds;
    watch.why = status.detail;
    return watch;
}

source_state page_state_of(const source_stage& stage, source_clock::time_point now) {
    return source_state_of(stage.settings.address, watch_of(status_of(stage, now)));
}

}  // namespace tavrix::tool
