// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/csv_stream.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/cli_args.hpp"
#include "common/file_io.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* COMMAND = "live";
// Rows reach the file at most this late; `tail -f` cannot tell.
constexpr auto BATCH_GAP = std::chrono::milliseconds(20);

std::string parent_directory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

csv_stream::~csv_stream() {
    std::string ignored;
    close(0, ignored);
}

bool csv_stream::start(const std::string& path, std::string& error) {
    path_ = path;
    name_ = output_name(path);
    if (path != "-") {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                error = "cannot write " + name_ + ": it is a directory";
                return false;
            }
            if (access(path.c_str(), W_OK) != 0) {
                error = "cannot write " + name_ + ": " + std::strerror(errno);
                return false;
            }
        } else if (access(parent_directory(path).c_str(), W_OK | X_OK) != 0) {
            error = "cannot create " + name_ + ": " + std::strerror(errno);
            return false;
        }
    }
    if (pipe2(cancel_, O_CLOEXEC) != 0) {
        error = std::string("cannot start the CSV writer: ") + std::strerror(errno);
        return false;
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
                warning(COMMAND, name_ + " is not keeping up; its rows are dropped until it does");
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
bool csv_stream::open_file() {
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
    } else {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            return false;
        }
        owned_ = true;
    }
    struct stat info {};
    regular_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    return true;
}

void csv_stream::fail(int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    error_ = error;
    queued_.clear();
    if (error == EPIPE) {
        reader_gone_ = true;
        warning(COMMAND, name_ + ": its reader has gone; no more rows go there");
        return;
    }
    // A row cut short by a full disk is taken back: the file ends on a whole row.
    if (regular_) {
        [[maybe_unused]] const int ignored = ftruncate(fd_, off_t(written_));
    }
    warning(COMMAND, "cannot write " + name_ + ": " + std::strerror(error) +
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
            if (!open_file()) {
                fail(errno);
                continue;
            }
            opened = true;
        }
        std::size_t done = 0;
        while (done < batch.size()) {
            // Waits for room, or for close() to give up on a reader that
            // stopped; a pipe with room takes PIPE_BUF bytes without blocking.
            pollfd wait[2] = {{fd_, POLLOUT, 0}, {cancel_[0], POLLIN, 0}};
            if (poll(wait, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (wait[1].revents != 0) {
                return;
            }
            const ssize_t n = ::write(fd_, batch.data() + done, std::min<std::size_t>(batch.size() - done, PIPE_BUF));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                // The rows written whole stay; a cut one is taken back.
                const std::size_t last_newline = done == 0 ? std::string::npos : batch.rfind('\n', done - 1);
                written_ += last_newline == std::string::npos ? 0 : last_newline + 1;
                fail(n < 0 ? errno : EIO);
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
        drained = drained_.wait_for(lock, std::chrono::milliseconds(grace_ms),
                                    [&] { return ended_ || (queued_.empty() && !writing_); });
    }
    wake_.notify_one();
    if (!drained) {
        // The reader stopped reading: what the writer holds is lost.
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(cancel_[1], &byte, 1);
    }
    thread_.join();
    ::close(cancel_[0]);
    ::close(cancel_[1]);
    if (!drained) {
        error = name_ + " stopped taking rows; the last of them were not written";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (owned_) {
        ::close(fd_);
        owned_ = false;
    }
    if (ended_ && !reader_gone_) {
        error = "cannot write " + name_ + ": " + std::strerror(error_) + "; rows were lost";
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
        return reader_gone_ ? name_ + ": reader gone" : name_ + ": " + std::strerror(error_);
    }
    if (dropped_rows_ > 0) {
        return name_ + ": " + std::to_string(dropped_rows_) + " rows dropped";
    }
    return "";
}

}  // namespace tavrix::tool
