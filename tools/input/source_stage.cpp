// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/source_stage.hpp"

#include <algorithm>
#include <cstdio>

namespace tavrix::tool {

namespace {

// A carriage return and erase-to-end-of-line remove the terminal's status line, so the warning
// that follows does not print over it.
void clear_status_line(const source_stage& stage) {
    if (stage.settings.status_line) {
        std::fputs("\r\033[K", stderr);
    }
}

// The stream stopped for good: its last record is confirmed by that end.
void end_stream(source_stage& stage) { stage.framer.finish(true, stage.on_record); }

// A source that failed, not ended: tried again, left closed, or the end of the run.
source_event lose(source_stage& stage, const std::string& why) {
    // Asked while the source still exists; close_source below destroys it.
    const bool reopenable = stage.opened->reopenable();
    end_stream(stage);
    close_source(stage);
    stage.detail = why;
    clear_status_line(stage);
    const source_settings& s = stage.settings;
    // With once set, every loss ends the run, with the reason prefixed by the source's name.
    if (s.once) {
        stage.failure = s.name + ": " + why;
        return source_event::failed;
    }
    if (!reopenable) {
        // Its number may already name someone's shell.
        warning(s.command, s.name + ": " + why + "; " + NOT_REOPENED + ", so " + s.left_closed);
        stage.detail = why + "; " + NOT_REOPENED + ", so it is not opened again";
        stage.finished = true;
        return source_event::closed_for_good;
    }
    // A reopenable source is tried again one SOURCE_RETRY_GAP later, and failed_at starts the
    // outage time that status_of reports.
    warning(s.command, s.name + ": " + why + "; trying again every second");
    stage.outage_reported = true;
    stage.failed_at = source_clock::now();
    stage.retry_at = source_clock::now() + SOURCE_RETRY_GAP;
    return source_event::none;
}

}  // namespace

source_event open_when_due(source_stage& stage, source_inbox& inbox, source_clock::time_point now) {
    // Nothing is done while the source is open or finished, or before retry_at; retry_at starts at
    // the clock's epoch, so the first call tries at once.
    if (stage.opened || stage.finished || now < stage.retry_at) {
        return source_event::none;
    }
    const source_settings& s = stage.settings;
    open_result opened = open_source(s.address, s.baud, s.follow_files);
    if (opened.outcome == open_outcome::opened) {
        stage.opened = std::move(opened.source);
        byte_source* source = stage.opened.get();
        // The reader calls read through a raw pointer into opened, which is why close_source
        // destroys the reader before the source.
        stage.reader = std::make_unique<reader_thread>(
            s.address.unit,
            [source](std::uint8_t* buffer, std::size_t size, std::string& error) {
                return source->read(buffer, size, error);
            },
            inbox);
        // Restarting the framer keeps bytes left over from an earlier opening from being joined to
        // this opening's bytes.
        stage.framer.restart();
        // The byte count runs on across openings; this mark lets status_of tell whether any bytes
        // came since this opening.
        stage.bytes_at_open = stage.bytes;
        stage.ever_opened = true;
        stage.opened_at = source_clock::now();
        stage.silence_reported = false;
        stage.detail.clear();
        if (stage.outage_reported) {
            warning(s.command, s.name + ": reading again");
            stage.outage_reported = false;
        }
        return source_event::none;
    }
    stage.detail = opened.message;
    // At the start a line that cannot be ours (held by another program, not
    // a serial line) is for the user to sort out. Once the run has read from
    // it, it is tried again like a line that went away: a run is never ended
    // by a moment's contention for its port.
    if ((opened.outcome == open_outcome::fatal && !stage.ever_opened) || s.once) {
        stage.failure = opened.message;
        return source_event::failed;
    }
    // The warning is given once per outage; later failed attempts only move retry_at, and
    // failed_at keeps the time of the first failure.
    if (!stage.outage_reported) {
        warning(s.command, opened.message + "; trying again every second");
        stage.outage_reported = true;
        stage.failed_at = now;
    }
    stage.retry_at = now + SOURCE_RETRY_GAP;
    return source_event::none;
}

source_event take_chunk(source_stage& stage, source_chunk& chunk) {
    if (!stage.opened) {
        return source_event::none;  // read just before the source was closed
    }
    if (chunk.restarted) {
        // Another program truncated the file to write it anew.
        warning(stage.settings.command,
                stage.settings.name + ": the file was truncated; reading it again from the top");
        // The stream is ended and the framer restarted, so records from the old contents and the
        // new are not joined.
        end_stream(stage);
        stage.framer.restart();
        return source_event::none;
    }
    if (!chunk.failed) {
        // Each chunk stamps the line's last activity, which both the quiet gap and the silence are
        // counted from.
        stage.bytes += chunk.bytes.size();
        stage.last_bytes_at = source_clock::now();
        stage.framer.push(chunk.bytes.data(), chunk.bytes.size(), stage.on_record);
        return source_event::none;
    }
    // The source itself reports its end, so this is an end rather than a failure, and it is not
    // opened again.
    if (stage.opened->ended()) {
        end_stream(stage);
        stage.detail = "the input ended";
        stage.finished = true;
        close_source(stage);
        return source_event::ended;
    }
    // An input read to its end cannot go on from where it failed, and read
    // again from its top it would give its records twice.
    if (stage.settings.address.kind == source_kind::input && !stage.settings.follow_files) {
        end_stream(stage);
        stage.finished = true;
        close_source(stage);
        stage.detail = chunk.error;
        stage.failure = stage.settings.name + ": " + chunk.error;
        return source_event::failed;
    }
    // Any other failure goes through lose, which ends the run, leaves the source closed, or
    // retries it.
    return lose(stage, chunk.error);
}

void confirm_quiet_record(source_stage& stage, source_clock::time_point now) {
    // A whole record held at the end of the bytes is confirmed once 50 ms pass with no new bytes,
    // eight record periods at 6.25 ms; false says it was confirmed by quiet, not by the stream's
    // end.
    if (stage.opened && stage.framer.holds_last_record() && now >= stage.last_bytes_at + SOURCE_QUIET_GAP) {
        stage.framer.finish(false, stage.on_record);
    }
}

source_clock::time_point next_look(const source_stage& stage, source_clock::time_point wake) {
    // A closed stage that may still reopen needs a look at its retry time.
    if (!stage.opened && !stage.finished) {
        wake = std::min(wake, stage.retry_at);
    }
    // An open stage holding a last record needs a look when its quiet gap runs out, so that
    // confirm_quiet_record can confirm it.
    if (stage.opened && stage.framer.holds_last_record()) {
        wake = std::min(wake, stage.last_bytes_at + SOURCE_QUIET_GAP);
    }
    return wake;
}

double silent_seconds(const source_stage& stage, source_clock::time_point now) {
    // Closed sources, and those for which may_fall_silent is false, count as never silent.
    if (!stage.opened || !may_fall_silent(stage.settings.address)) {
        return 0;
    }
    // last_bytes_at may come from an earlier opening, so the later of it and opened_at is the
    // start; a line reopened 3 s ago that last sent bytes 10 s ago counts 3 s.
    const source_clock::time_point since = std::max(stage.opened_at, stage.last_bytes_at);
    return std::chrono::duration<double>(now - since).count();
}

bool silence_begins(source_stage& stage, source_clock::time_point now) {
    // Dropping below SILENCE_HINT_S resets the flag, so a later silence is reported again.
    if (silent_seconds(stage, now) < SILENCE_HINT_S) {
        stage.silence_reported = false;
        return false;
    }
    const bool begins = !stage.silence_reported;
    stage.silence_reported = true;
    return begins;
}

void close_source(source_stage& stage) {
    stage.reader.reset();
    stage.opened.reset();
}

const char* phase_word(source_phase phase) {
    switch (phase) {
        case source_phase::waiting:
            return "waiting";
        case source_phase::open:
            return "open";
        case source_phase::silent:
            return "silent";
        case source_phase::lost_retrying:
            return "lost, retrying";
        case source_phase::ended:
            return "ended";
    }
    return "waiting";
}

source_status status_of(const source_stage& stage, source_clock::time_point now) {
    source_status status;
    status.what = describe(stage.settings.address);
    status.records = stage.framer.counts().records;
    status.detail = stage.detail;
    status.bytes_came = stage.opened && stage.bytes > stage.bytes_at_open;
    // Retrying is shown only once an outage has been warned of, so not before the first failed
    // attempt.
    status.retrying = !stage.opened && !stage.finished && stage.outage_reported;
    if (stage.finished) {
        status.phase = source_phase::ended;
    } else if (!stage.opened) {
        // A stage that was never opened is waiting; one that was open and is now closed is lost
        // and retrying.
        status.phase = stage.ever_opened ? source_phase::lost_retrying : source_phase::waiting;
        if (stage.outage_reported) {
            status.seconds = std::chrono::duration<double>(now - stage.failed_at).count();
        }
    } else {
        const source_clock::time_point since = std::max(stage.opened_at, stage.last_bytes_at);
        status.seconds = std::chrono::duration<double>(now - since).count();
        const double silent = silent_seconds(stage, now);
        status.phase = silent >= SILENCE_HINT_S ? source_phase::silent : source_phase::open;
        if (status.phase == source_phase::silent) {
            // For a silent line, the silence hint replaces the last failure as the detail.
            status.detail = silence_hint(stage.settings.address, silent);
        }
    }
    return status;
}

}  // namespace tavrix::tool
