/*
 * Wraps C stdio for whole-file reads and for output files that may be standard output, turning
 * errno into messages through `file_error`. `output_file` owns only the handles it opened itself:
 * `open` marks stdout as not owned, and both `close` and the destructor close only owned handles.
 * Write errors from buffered data come out in `close`, because that is where it flushes.
 */
#include "file_io.hpp"

#include <cerrno>
#include <cstring>

namespace tavrix::tool {

// Reads errno when called, so it must follow the failing stdio call directly, before anything else
// can change errno.
std::string file_error(const char* what, const std::string& path) {
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = file_error("cannot open", path);
        return false;
    }
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // The loop also ends on a read error, so `ferror` is what tells a failure from a normal end of
    // file.
    const bool failed = std::ferror(file) != 0;
    if (failed) {
        error = file_error("cannot read", path);
    }
    std::fclose(file);
    return !failed;
}

bool read_file_text(const std::string& path, std::string& text, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, bytes, error)) {
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

output_file::~output_file() {
    if (owned_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

bool output_file::open(const std::string& path, std::string& error) {
    path_ = path;
    if (path == "-") {
        file_ = stdout;
        owned_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = file_error("cannot create", path);
        return false;
    }
    owned_ = true;
    return true;
}

bool output_file::close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    // Flushing and checking `ferror` catch errors from earlier buffered writes, even for stdout,
    // which is flushed but not closed. `file_` is cleared either way, so a second `close` or the
    // destructor does nothing.
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (owned_) {
        ok = std::fclose(file_) == 0 && ok;
    }
    file_ = nullptr;
    if (!ok) {
        error = file_error("cannot write", path_);
    }
    return ok;
}

}  // namespace tavrix::tool
