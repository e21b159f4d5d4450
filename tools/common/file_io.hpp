// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Input and output files with error text a person can act on. "-" names
// standard input or standard output. Outputs are written beside their target
// and renamed into place when complete, so an interrupted run never leaves a
// half-written file under the final name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrix::tool {

// How messages name a path: 'PATH', or "standard input/output" for "-".
std::string input_name(const std::string& path);
std::string output_name(const std::string& path);

// Reads the whole file; on failure returns false with `error` saying why.
bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// An input: a file, or stdin for "-". Closes what it opened.
class input_file {
public:
    input_file() = default;
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;
    ~input_file();

    bool open(const std::string& path, std::string& error);
    std::FILE* get() const { return file_; }
    const std::string& path() const { return path_; }
    // The size of a regular file, else 0 (a pipe or a terminal).
    std::uint64_t size() const { return size_; }
    // Bytes read so far, for progress.
    std::uint64_t position() const;

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string path_;
    std::uint64_t size_ = 0;
};

// An output: stdout for "-"; a device or a pipe is written directly; any other
// path through a private temporary file beside it that close() renames into
// place. Dropped without close(), the temporary file is removed.
class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    bool open(const std::string& path, std::string& error);
    // open() for a file another program writes by name (writing_path()):
    // its temporary file has a name from the start.
    bool open_for_program(const std::string& path, std::string& error);
    // Flushes, closes and renames into place; false (with `error`) if
    // anything written was lost, and then the target is left as it was.
    bool close(std::string& error);
    // close() in two steps, for outputs that belong together: finish() every
    // one (flushed and closed under the temporary name), then publish() each.
    bool finish(std::string& error);
    bool publish(std::string& error);
    std::FILE* get() const { return file_; }
    // Where the bytes go until close(): the temporary file, or the target.
    const std::string& writing_path() const { return writing_; }

private:
    bool open_as(const std::string& path, bool named, std::string& error);
    void discard();
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string path_;     // as the user named it
    std::string target_;   // the file that close() replaces
    std::string writing_;  // the temporary file, or the target itself
};

// Refuses a command line whose outputs would overwrite one of its inputs or
// each other: the files themselves are compared (device and inode, through
// symbolic and hard links), not their spellings. Two "-" outputs share
// standard output; two "-" inputs share standard input. Called before
// anything is written; false with `error` naming both.
bool check_separate_files(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                          std::string& error);

// "WHAT 'PATH': REASON" from errno.
std::string file_error(const char* what, const std::string& path);

}  // namespace tavrix::tool
