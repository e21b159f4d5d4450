// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/csv_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "platform/files.hpp"

namespace tavrix::tool {

namespace {

// Rows reach the file at most this late; `tail -f` cannot tell.
constexpr auto BATCH_GAP = std::chrono::milliseconds(20);
// A file is open within this; a writer still opening waits for a FIFO's reader.
constexpr int OPENING_WAIT_MS = 200;

}  // namespace

csv_stream::~csv_stream() {
    std::string ignored;
    close(0, ignored);
}

bool csv_stream::start(const std::string& path, std::string& error) {
    path_ = path;
    name_ = output_name(path);
    if (path != "-") {
        const platform::file_facts facts = platform::facts_of_path(path);
        if (facts.kind == platform::file_kind::folder) {
            error = "cannot write " + name_ + ": it is a directory";
            return false;
        }
        if (facts.kind != platform::file_kind::missing && !platform::is_writable(path)) {
            error = "cannot write " + name_ + ": " + platform::last_error_text();
            return false;
        }
        if (facts.kind == platform::file_kind::missing && !platform::is_writable(platform::parent_folder(path))) {
            error = "cannot create " + name_ + ": " + platform::last_error_text();
            return false;
        }
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void csv_stream::write(const char* text, std::size_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ended_) {
            return;
        }
        if (queued_.size() + size > MAX_QUEUED) {
            ++dropped_rows_;
            if (!behind_reported_) {
                behind_reported_ = true;
                warning(LIVE_COMMAND, name_ + " is not keeping up; its rows are dropped until it does");
            }
            return;
        }
        behind_reported_ = false;
        queued_.append(text, size);
        if (!idle_) {
            // The writer is between batches and takes this row with them.
            return;
        }
    }
    wake_.notify_one();
}

// Opened at the first row, on the writer's thread: an existing file stays as
// it was until then, and a FIFO without a reader holds up nothing else.
bool csv_stream::open_file(int& error) { return channel_.open(path_, error); }

void csv_stream::set_opening(bool opening) {
    std::lock_guard<std::mutex> lock(mutex_);
    opening_ = opening;
    drained_.notify_all();
}

void csv_stream::fail(int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    error_ = error;
    queued_.clear();
    if (platform::output_channel::reader_gone(error)) {
        reader_gone_ = true;
        warning(LIVE_COMMAND, name_ + ": its reader has gone; no more rows go there");
        return;
    }
    // A row cut short by a full disk is taken back: the file ends on a whole row.
    channel_.truncate(written_);
    warning(LIVE_COMMAND, "cannot write " + name_ + ": " + platform::output_channel::error_text(error) +
                              "; its rows are lost from here on (tracking goes on)");
}

void csv_stream::run() {
    std::string batch;
    bool opened = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writing_ = false;
            drained_.notify_all();
            // Rows that come within BATCH_GAP of the last write go out
            // together: a wake-up per batch, not per record.
            if (opened) {
                wake_.wait_for(lock, BATCH_GAP, [&] { return stopping_; });
            }
            idle_ = true;
            wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
            idle_ = false;
            if (queued_.empty() || ended_) {
                return;
            }
            batch.swap(queued_);
            queued_.clear();
            writing_ = true;
        }
        if (!opened) {
            set_opening(true);
            int error = 0;
            const bool ok = open_file(error);
            set_opening(false);
            if (!ok && platform::output_channel::no_reader(error)) {
                std::lock_guard<std::mutex> lock(mutex_);
                no_reader_ = true;
                ended_ = true;
                return;
            }
            if (!ok) {
                fail(error);
                continue;
            }
            opened = true;
        }
        std::size_t done = 0;
        while (done < batch.size()) {
            // Waits for room, or for close() to give up on a reader that stopped.
            int error = 0;
            const long n = channel_.write_some(batch.data() + done, batch.size() - done, error);
            if (n == 0) {
                return;
            }
            if (n < 0) {
                // The rows written whole stay; a cut one is taken back.
                const std::size_t last_newline = done == 0 ? std::string::npos : batch.rfind('\n', done - 1);
                written_ += last_newline == std::string::npos ? 0 : last_newline + 1;
                fail(error);
                break;
            }
            done += std::size_t(n);
        }
        if (done == batch.size()) {
            written_ += done;
        }
        batch.clear();
    }
}

bool csv_stream::close(int grace_ms, std::string& error) {
    if (!thread_.joinable()) {
        return true;
    }
    bool drained;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
        auto done = [&] { return ended_ || (queued_.empty() && !writing_); };
        // A file opens at once; a writer still in open() after a moment waits
        // for a FIFO's reader, and gets no grace: no reader is on the way.
        const auto opening_wait = std::chrono::milliseconds(std::min(grace_ms, OPENING_WAIT_MS));
        drained = drained_.wait_for(lock, opening_wait, done);
        if (!drained && !opening_) {
            drained = drained_.wait_for(lock, std::chrono::milliseconds(grace_ms) - opening_wait, done);
        }
    }
    wake_.notify_one();
    if (!drained) {
        // The reader stopped reading: what the writer holds is lost.
        channel_.cancel();
    }
    thread_.join();
    if (no_reader_) {
        error = name_ + " had no reader: nothing opened it for reading, so no rows were written to it";
        return false;
    }
    if (!drained) {
        error = name_ + " stopped taking rows; the last of them were not written";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    channel_.close();
    if (ended_ && !reader_gone_) {
        error = "cannot write " + name_ + ": " + platform::output_channel::error_text(error_) + "; rows were lost";
        return false;
    }
    if (dropped_rows_ > 0) {
        error = name_ + " did not keep up; " + std::to_string(dropped_rows_) + " rows were dropped";
        return false;
    }
    return true;
}

bool csv_stream::ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

bool csv_stream::reader_gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reader_gone_;
}

std::string csv_stream::trouble() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) {
        return reader_gone_ ? name_ + ": reader gone" : name_ + ": " + platform::output_channel::error_text(error_);
    }
    if (opening_) {
        return name_ + ": no reader yet";
    }
    if (dropped_rows_ > 0) {
        return name_ + ": " + std::to_string(dropped_rows_) + " rows dropped";
    }
    return "";
}

}  // namespace tavrix::tool
