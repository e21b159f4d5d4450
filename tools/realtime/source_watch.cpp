// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/source_watch.hpp"

#include <cstdio>

namespace tavrix::tool {

namespace {

std::string whole_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

}  // namespace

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
        out.seconds = 0;
        out.detail = "bytes arriving";
    }
    return out;
}

}  // namespace tavrix::tool
