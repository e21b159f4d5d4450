// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/scratch_text.hpp"

#include <cerrno>
#include <cstring>

namespace tavrix::platform {

// Closes the stream opened by open(), if any; buffer_ itself is a member and needs no release.
scratch_text::~scratch_text() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool scratch_text::open(std::string& error) {
    file_ = fmemopen(buffer_, sizeof buffer_, "w");
    if (file_ == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // Unbuffered, so each formatted write lands in buffer_ at once and text() sees it without a
    // flush.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
}

std::FILE* scratch_text::start() {
    std::rewind(file_);
    return file_;
}

const char* scratch_text::text(std::size_t& size) {
    // The write position after start()'s rewind marks how much the last round wrote; a failed
    // ftell (-1) or nothing written gives size 0.
    const long end = std::ftell(file_);
    size = end > 0 ? std::size_t(end) : 0;
    return buffer_;
}

}  // namespace tavrix::platform
