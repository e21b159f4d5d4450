// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/recent_records.hpp"

#include <cstdint>
#include <cstdio>

#include "common/file_io.hpp"
#include "platform/files.hpp"
#include "realtime/start_choices.hpp"

namespace tavrix::tool {

// Reads the whole file at once and splits it on '\n'. A trailing '\r' is dropped, so a list saved
// with Windows line ends reads the same. Empty lines and lines that plain_value refuses are
// skipped, and reading stops once MAX_RECENT paths are kept.
std::vector<std::string> read_recent_records(const std::string& path) {
    std::vector<std::string> recent;
    std::vector<std::uint8_t> bytes;
    std::string ignored;
    // A missing file and a file that cannot be read both give the empty list, and the read error
    // is dropped.
    if (platform::facts_of_path(path).kind == platform::file_kind::missing || !read_file_bytes(path, bytes, ignored)) {
        return recent;
    }
    const std::string text(bytes.begin(), bytes.end());
    for (std::size_t start = 0; start < text.size() && recent.size() < MAX_RECENT;) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && plain_value(line)) {
            recent.push_back(line);
        }
        // When no '\n' was found, end is text.size(), so start moves past the end and the loop
        // stops.
        start = end + 1;
    }
    return recent;
}

// For example, [a, b, c] with record b becomes [b, a, c]: std::erase removes every copy first, so
// the record appears once. The whole list is rewritten each time. A failed open or short write is
// not reported, and the list in memory keeps the change.
void remember_recent_record(std::vector<std::string>& recent, const std::string& record, const std::string& path) {
    std::erase(recent, record);
    recent.insert(recent.begin(), record);
    if (recent.size() > MAX_RECENT) {
        recent.resize(MAX_RECENT);
    }
    std::string text;
    for (const std::string& r : recent) {
        text += r + "\n";
    }
    output_file file;
    std::string ignored;
    if (file.open(path, ignored) && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size()) {
        file.close(ignored);
    }
}

}  // namespace tavrix::tool
