// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/spill_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/file_io.hpp"

namespace tavrix::tool {

namespace {

std::string temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
}

}  // namespace

spill_file::~spill_file() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool spill_file::open(std::string& error) {
    folder_ = temporary_folder();
    std::string name = folder_ + "/tavrix-spill-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = file_error("cannot create a scratch file in", folder_) + " (TMPDIR names another folder)";
        return false;
    }
    // Unnamed at once: the file goes with the last handle.
    unlink(name.c_str());
    file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
        error = file_error("cannot create a scratch file in", folder_);
        ::close(fd);
        return false;
    }
    return true;
}

bool spill_file::seek(std::uint64_t first, std::string& error) {
    if (fseeko(file_, static_cast<off_t>(first * record_size_), SEEK_SET) != 0) {
        error = file_error("cannot seek in a scratch file in", folder_);
        return false;
    }
    return true;
}

bool spill_file::write(std::uint64_t first, const void* records, std::size_t count, std::string& error) {
    if (!seek(first, error)) {
        return false;
    }
    if (std::fwrite(records, record_size_, count, file_) != count || std::fflush(file_) != 0) {
        error = file_error("cannot write a scratch file in", folder_) + " (is the disk full?)";
        return false;
    }
    return true;
}

bool spill_file::read(std::uint64_t first, void* records, std::size_t count, std::string& error) {
    if (!seek(first, error)) {
        return false;
    }
    errno = 0;
    if (std::fread(records, record_size_, count, file_) != count) {
        error = errno != 0 ? file_error("cannot read a scratch file in", folder_)
                           : "a scratch file in '" + folder_ + "' ended early";
        return false;
    }
    return true;
}

}  // namespace tavrix::tool
