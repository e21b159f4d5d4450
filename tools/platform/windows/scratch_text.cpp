// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/scratch_text.hpp"

#include <cerrno>
#include <cstring>

namespace tavrix::platform {

scratch_text::~scratch_text() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// No fmemopen: a temporary file (removed when closed) stands in for the buffer.
bool scratch_text::open(std::string& error) {
    file_ = std::tmpfile();
    if (file_ == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::FILE* scratch_text::start() {
    std::rewind(file_);
    return file_;
}

const char* scratch_text::text(std::size_t& size) {
    const long end = std::ftell(file_);
    size = 0;
    if (end > 0 && std::size_t(end) <= sizeof buffer_) {
        std::rewind(file_);
        size = std::fread(buffer_, 1, std::size_t(end), file_);
    }
    return buffer_;
}

}  // namespace tavrix::platform
