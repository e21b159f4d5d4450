// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// How one live source's state moves: waiting, open, silent, lost and tried
// again, ended, or the end of the run, on real files and loopback sockets.
#include "input/source_stage.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "platform/sockets.hpp"

namespace tavrix::tool {
namespace {

namespace fs = std::filesystem;

// Format-1 records counting up from 0: three lock, and each is confirmed by the next or by the end.
std::string records(int count) {
    // Each record is RAW_RECORD_BYTES of 0x55, with byte 0 set to 1 for format 1 and byte 1
    // carrying the counter i, so five records count 0 to 4.
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        std::string record(RAW_RECORD_BYTES, char(0x55));
        record[0] = 1;
        record[1] = char(i);
        bytes += record;
    }
    return bytes;
}

// none writes nothing at the path, folder names the directory itself, tcp_silent accepts and sends
// nothing, tcp_closing accepts and closes at once, and tcp_refused closes its listener before the
// stage connects.
enum class peer { none, file, folder, tcp_silent, tcp_closing, tcp_refused };

// One row per scenario; every field is compared with what the stage reports after the read loop
// below.
struct stage_case {
    const char* name;
    peer kind;
    bool follow_files;
    bool once;
    source_event on_open;      // what the first attempt to open says
    source_event after_bytes;  // the first event other than none while its chunks are taken, else none
    source_phase phase;        // at the end
    std::uint64_t records;
    double seconds_later;  // the status is taken this long after the last look
    const char* detail;    // found in the status's detail
};

// Only the file cases expect records, five each, matching records(5); every socket case ends with
// none handed on.
const std::vector<stage_case> CASES = {
    {"a missing file is waited for", peer::none, true, false, source_event::none, source_event::none,
     source_phase::waiting, 0, 0, "cannot open"},
    {"a folder ends the run at the start", peer::folder, true, false, source_event::failed, source_event::none,
     source_phase::waiting, 0, 0, "is a directory"},
    {"a file read to its end ends with its last record", peer::file, false, false, source_event::none,
     source_event::ended, source_phase::ended, 5, 0, "the input ended"},
    {"a followed file stays open; the quiet confirms its last record", peer::file, true, false, source_event::none,
     source_event::none, source_phase::open, 5, 0, ""},
    {"a file is never silent", peer::file, true, false, source_event::none, source_event::none, source_phase::open, 5,
     60, ""},
    {"a peer that says nothing is silent", peer::tcp_silent, true, false, source_event::none, source_event::none,
     source_phase::silent, 0, 6, "is the unit on"},
    {"a peer that closes is tried again", peer::tcp_closing, true, false, source_event::none, source_event::none,
     source_phase::lost_retrying, 0, 0, "the other end closed"},
    {"with once a peer that closes ends the run", peer::tcp_closing, true, true, source_event::none,
     source_event::failed, source_phase::lost_retrying, 0, 0, "the other end closed"},
    {"a refused connection is waited for", peer::tcp_refused, true, false, source_event::none, source_event::none,
     source_phase::waiting, 0, 0, "127.0.0.1"},
    {"with once a refused connection ends the run", peer::tcp_refused, true, true, source_event::failed,
     source_event::none, source_phase::waiting, 0, 0, "127.0.0.1"},
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const stage_case& c, std::ostream* out) { *out << c.name; }

class SourceStage : public testing::TestWithParam<stage_case> {};

TEST_P(SourceStage, MovesThroughItsStates) {
    const stage_case& c = GetParam();
    // Each case gets its own temporary folder, keyed by a hash of its name, cleared before use and
    // removed at the end.
    const fs::path dir =
        fs::temp_directory_path() / ("source_stage_" + std::to_string(std::hash<std::string>{}(c.name)));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(platform::start_sockets(error)) << error;
    platform::socket_handle listener = platform::no_socket;
    source_settings settings;
    settings.command = "test";
    settings.name = "the source";
    settings.follow_files = c.follow_files;
    settings.once = c.once;
    settings.address.unit = 0;
    settings.address.kind = source_kind::input;
    // For the folder case, dir / "" is the directory path itself, which the stage must refuse as a
    // directory.
    settings.address.where = (dir / (c.kind == peer::folder ? "" : "r.raw")).string();
    if (c.kind == peer::file) {
        std::ofstream(settings.address.where, std::ios::binary) << records(5);
    }
    if (c.kind == peer::tcp_silent || c.kind == peer::tcp_closing || c.kind == peer::tcp_refused) {
        // Port 0 lets the system pick a free port; local_port reads it back into the address.
        listener = platform::listen_tcp("127.0.0.1", 0, error);
        ASSERT_NE(listener, platform::no_socket) << error;
        settings.address.kind = source_kind::tcp;
        settings.address.where = "127.0.0.1:" + std::to_string(platform::local_port(listener));
        // The port is known but nothing listens on it any more, so the connection is refused.
        if (c.kind == peer::tcp_refused) {
            platform::close_socket(listener);
            listener = platform::no_socket;
        }
    }

    source_inbox inbox;
    source_stage stage;
    stage.settings = settings;
    std::uint64_t handed_on = 0;
    // Counts what the stage hands on, so it can be checked against the status's own record count.
    stage.on_record = [&](const raw_record&, int) { ++handed_on; };
    // The stage is asked to open exactly once here; the returned event is the case's on_open.
    EXPECT_EQ(open_when_due(stage, inbox, source_clock::now()), c.on_open) << c.name;
    platform::socket_handle accepted = platform::no_socket;
    if (listener != platform::no_socket) {
        // The stage's connection is accepted within two seconds; without that the socket cases
        // cannot proceed.
        accepted = platform::accept_within(listener, 2000);
        ASSERT_NE(accepted, platform::no_socket);
        // Closing the accepted end straight away makes the stage see the other end close.
        if (c.kind == peer::tcp_closing) {
            platform::close_socket(accepted);
            accepted = platform::no_socket;
        }
    }
    // Chunks are taken until the first event, or a third of a second without one.
    source_event event = source_event::none;
    // The closing peer gets two seconds so the close has time to arrive; every other case gets 300
    // ms.
    const auto until = source_clock::now() + std::chrono::milliseconds(c.kind == peer::tcp_closing ? 2000 : 300);
    // The loop stops when the stage is no longer open, an event arrives, or the time runs out.
    while (stage.opened && event == source_event::none && source_clock::now() < until) {
        for (source_chunk& chunk : inbox.take(next_look(stage, source_clock::now() + std::chrono::milliseconds(20)))) {
            // Once an event is seen, the rest of that batch is not fed to the stage.
            if (event == source_event::none) {
                event = take_chunk(stage, chunk);
            }
        }
        // Called on every pass, so a followed file that goes quiet still has its fifth record
        // confirmed without an end of input.
        confirm_quiet_record(stage, source_clock::now());
    }
    EXPECT_EQ(event, c.after_bytes) << c.name;
    // The status is read as if seconds_later had passed: 6 s makes a quiet peer silent, while 60 s
    // still leaves a file open.
    const auto later = source_clock::now() + std::chrono::milliseconds(int(c.seconds_later * 1000));
    const source_status status = status_of(stage, later);
    EXPECT_EQ(status.phase, c.phase) << c.name;
    EXPECT_EQ(status.records, c.records) << c.name;
    EXPECT_EQ(handed_on, c.records) << c.name;
    // Only a file that is still open is expected to report bytes having come.
    EXPECT_EQ(status.bytes_came, c.kind == peer::file && c.phase == source_phase::open) << c.name;
    // Retrying is expected only when neither once nor any event ended the source and it is still
    // waiting or lost.
    EXPECT_EQ(status.retrying, !c.once && c.on_open == source_event::none && c.after_bytes == source_event::none &&
                                   (c.phase == source_phase::waiting || c.phase == source_phase::lost_retrying))
        << c.name;
    if (c.phase == source_phase::silent) {
        EXPECT_GE(status.seconds, c.seconds_later) << c.name;
    }
    EXPECT_NE(status.detail.find(c.detail), std::string::npos) << c.name << ": " << status.detail;
    // True on the first call only for a silent source; the second call must be false, since
    // silence is announced once.
    EXPECT_EQ(silence_begins(stage, later), c.phase == source_phase::silent) << c.name;
    EXPECT_FALSE(silence_begins(stage, later)) << c.name << ": said once per silence";
    close_source(stage);
    for (platform::socket_handle s : {accepted, listener}) {
        if (s != platform::no_socket) {
            platform::close_socket(s);
        }
    }
    fs::remove_all(dir);
}

// Test names keep letters and digits and turn every other character into an underscore, so "a file
// is never silent" becomes a_file_is_never_silent.
INSTANTIATE_TEST_SUITE_P(States, SourceStage, testing::ValuesIn(CASES), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != 0; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name;
});

}  // namespace
}  // namespace tavrix::tool
