// Whole-file reading and output files with error text a person can act on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrix::tool {

// Reads the whole file; on failure returns false with `error` saying why.
bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
bool read_file_text(const std::string& path, std::string& text, std::string& error);

// An output destination: a file, or stdout for "-". Closes what it opened.
class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    bool open(const std::string& path, std::string& error);
    // Flushes and closes; false (with `error`) if anything written was lost.
    bool close(std::string& error);
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string path_;
};

// "cannot open 'PATH': REASON" from errno.
std::string file_error(const char* what, const std::string& path);

}  // namespace tavrix::tool
