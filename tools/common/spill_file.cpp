// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "common/spill_file.hpp"

#include <cerrno>

#include "common/file_io.hpp"
#include "platform/files.hpp"
#include "platform/platform_words.hpp"

namespace tavrix::tool {

spill_file::~spill_file() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// On failure the error names the folder, the platform's reason and the words for the scratch
// folder.
bool spill_file::open(std::string& error) {
    std::string why;
    file_ = platform::open_anonymous_scratch(folder_, why);
    if (file_ == nullptr) {
        error =
            "cannot create a scratch file in '" + folder_ + "': " + why + " (" TAVRIX_WORDS_SCRATCH_FOLDER_NAMED ")";
        return false;
    }
    return true;
}

bool spill_file::seek(std::uint64_t first, std::string& error) {
    // A record index becomes a byte offset in 64 bits: with 24-byte records, record 10 starts at
    // byte 240.
    if (!platform::seek_file(file_, first * record_size_)) {
        error = file_error("cannot seek in a scratch file in", folder_);
        return false;
    }
    return true;
}

// Each write and read positions the file first, so records may be written and read back in any
// order.
bool spill_file::write(std::uint64_t first, const void* records, std::size_t count, std::string& error) {
    if (!seek(first, error)) {
        return false;
    }
    // Flushing after every write makes a full disk show up here as an error, not at a later read.
    // A count of 0 writes nothing and succeeds.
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
    // errno is cleared so that a short count can be told apart: a set errno is a read error, and
    // errno still 0 means the file ended before `count` records.
    errno = 0;
    if (std::fread(records, record_size_, count, file_) != count) {
        error = errno != 0 ? file_error("cannot read a scratch file in", folder_)
                           : "a scratch file in '" + folder_ + "' ended early";
        return false;
    }
    return true;
}

}  // namespace tavrix::tool
