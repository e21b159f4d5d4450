// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A scratch file of fixed-size records for work that passes over a whole
// input more than once without holding it in memory. It lives in the
// temporary folder (TMPDIR) and has no name from the moment it is made, so
// nothing is left behind however the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrix::tool {

class spill_file {
public:
    explicit spill_file(std::size_t record_size) : record_size_(record_size) {}
    spill_file(const spill_file&) = delete;
    spill_file& operator=(const spill_file&) = delete;
    ~spill_file();

    // False with `error` saying why the file could not be made.
    bool open(std::string& error);
    // `count` records at record `first`, written or read; false with `error`
    // (a full disk, a read error).
    bool write(std::uint64_t first, const void* records, std::size_t count, std::string& error);
    bool read(std::uint64_t first, void* records, std::size_t count, std::string& error);

private:
    bool seek(std::uint64_t first, std::string& error);
    std::size_t record_size_;
    std::FILE* file_ = nullptr;
    std::string folder_;
};

}  // namespace tavrix::tool
