// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the pages say of a unit's line, from what a loop knows of it: a
// serial line or TCP peer that stays quiet has no unit on it, a file that
// pauses is only waiting, and a lost or ended line says why.
#include "realtime/source_watch.hpp"

#include <gtest/gtest.h>

namespace tavrix::tool {
namespace {

// Each row pairs a source and what the loop knows of it with the expected state and a fragment of
// the detail; a serial line is still waiting after 3 s of quiet and silent at 6 or 7.2 s, while a
// file still waits at 60 s.
TEST(SourceWatch, StatesFromWhatTheLoopKnows) {
    const source_address serial{source_kind::device, "/dev/ttyUSB0", 0};
    const source_address file{source_kind::input, "run.raw", 0};
    struct row {
        const char* what;
        source_address source;
        source_watch watch;
        const char* state;
        const char* detail_has;
    };
    const row rows[] = {
        {"not tried yet", serial, {}, "opening", "opening /dev/ttyUSB0"},
        {"bytes arriving", serial, {true, false, false, true, 0.01, ""}, "open", "bytes arriving"},
        {"opened, nothing yet", serial, {true, false, false, false, 2, ""}, "waiting", "first bytes"},
        {"a pause under the silence", serial, {true, false, false, true, 3, ""}, "waiting", "no bytes for 3 s"},
        {"no unit talks on it",
         serial,
         {true, false, false, true, 7.2, ""},
         "silent",
         "no bytes for 7 s: is the unit on"},
        {"silent from the start", serial, {true, false, false, false, 6, ""}, "silent", "is this its port?"},
        {"a file may pause for long", file, {true, false, false, true, 60, ""}, "waiting", "no bytes for 60 s"},
        {"lost", serial, {false, false, true, true, 3, "the line failed"}, "lost", "the line failed; trying again"},
        {"ended", file, {false, true, false, true, 0, "the input ended"}, "ended", "the input ended"},
    };
    for (const row& r : rows) {
        const source_state s = source_state_of(r.source, r.watch);
        EXPECT_EQ(s.state, r.state) << r.what;
        // The detail is matched as a substring, so a row pins only the words that matter, such as
        // the whole seconds (7 from 7.2).
        EXPECT_NE(s.detail.find(r.detail_has), std::string::npos) << r.what << ": " << s.detail;
        // The name is the source's path for both the serial line and the file.
        EXPECT_EQ(s.name, r.source.where) << r.what;
    }
}

TEST(SourceState, OneLineForBothPages) {
    const struct {
        source_state state;
        const char* text;
    } rows[] = {
        {{"/dev/pts/3", "open", 0, "bytes arriving"}, "/dev/pts/3: open (bytes arriving)"},
        {{"/dev/pts/3", "waiting", 2, "no bytes for 2 s"}, "/dev/pts/3: waiting for bytes (no bytes for 2 s)"},
        {{"/dev/pts/3", "silent", 7.2, "no bytes for 7 s"}, "/dev/pts/3: silent for 7 s (no bytes for 7 s)"},
        {{"h:1", "lost", 0.4, "refused; trying again"}, "h:1: lost, retrying (refused; trying again)"},
        {{"h:1", "lost", 3, "refused; trying again"}, "h:1: lost for 3 s, retrying (refused; trying again)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(source_state_text(r.state), r.text);
    }
}

TEST(SourceState, JoinsTheCalibrationPagesState) {
    const source_state s{"/dev/pts/3", "ended", 0, "the input \"ended\""};
    const std::string line = R"j({"name":"/dev/pts/3","state":"ended","seconds":0.0,"detail":"the input \"ended\"",)j"
                             R"j("text":"/dev/pts/3: ended (the input \"ended\")"})j";
    // The source object goes in first, before the page's own fields; the detail's quotes stay
    // escaped and 0 seconds prints as 0.0.
    EXPECT_EQ(with_source_state(R"({"samples":3})", s), R"({"source":)" + line + R"(,"samples":3})");
    // With an empty object the source is the only member and no comma follows it.
    EXPECT_EQ(with_source_state("{}", s), R"({"source":)" + line + "}");
}

}  // namespace
}  // namespace tavrix::tool
