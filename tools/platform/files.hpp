// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What differs between the systems about files: names (UTF-8 on every
// system; "\" and drive letters on Windows), what a path is and which file it
// names, a private temporary file beside a target and replacing the target
// with it, temporary folders, and temporary files removed when an abrupt
// stop ends the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrix::platform {

enum class file_kind { missing, regular, folder, device, pipe, other };

// Which file a path names, whatever its spelling: the device and inode on
// POSIX, the volume serial number and file index on Windows.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const file_identity&) const = default;
};

struct file_facts {
    file_kind kind = file_kind::missing;
    file_identity identity;
    std::uint64_t size = 0;
    // Which device a device file stands for (POSIX st_rdev): two names or
    // nodes of one serial line share it. 0 where the system gives none.
    std::uint64_t device = 0;
};

// Facts about what a path leads to (through links); kind `missing` when it
// leads nowhere.
file_facts facts_of_path(const std::string& path);
// Facts about a standard stream (0 input, 1 output, 2 error).
file_facts facts_of_stream(int stream);

// getc() without the stream's lock: text read a byte at a time stays fast.
inline int read_byte(std::FILE* file) {
#ifdef _WIN32
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}

// fopen() for UTF-8 names.
std::FILE* open_file(const std::string& path, const char* mode);
// A temporary file not yet linked in has nothing to remove: true.
bool remove_file(const std::string& path);
bool is_writable(const std::string& path);

// The last system error's text, for messages.
std::string last_error_text();

// The folder that holds PATH ("." for a bare name) and its last part.
std::string parent_folder(const std::string& path);
std::string base_name(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);
// PATH with its links resolved; PATH itself when it cannot be.
std::string resolved_path(const std::string& path);

// A new file beside TARGET, created for this program alone, open for binary
// writing; it takes the target's permissions when the target exists. Where
// the system can (Linux, on most file systems), it has no name until
// replace_file() links it in: nothing is left behind however the program
// ends, kill -9 included, and `path` only identifies it to the calls below.
// Elsewhere, and always with NAMED (a file another program writes by name),
// it is ".NAME.XXXXXX" (no other file of that name is ever opened), and until
// forgotten with settle_temporary() an abrupt stop (a signal or a console
// event the program does not handle) removes it.
struct temporary_file {
    std::FILE* file = nullptr;
    std::string path;
};
// On failure `reason` says why, for a message that names the target.
bool create_temporary_beside(const std::string& target, temporary_file& temporary, std::string& reason,
                             bool named = false);
// The temporary file is removed or renamed: an abrupt stop leaves it alone,
// and an unnamed one is let go.
void settle_temporary(const std::string& path);

// Puts FROM in TARGET's place in one step: a reader sees the old file or the
// new one, never a mixture. False with `reason` (FROM is left) on failure.
bool replace_file(const std::string& from, const std::string& target, std::string& reason);

// A new private folder under the system's temporary folder, its name starting
// with PREFIX; removed with everything in it by remove_folder_tree().
bool create_temporary_folder(const std::string& prefix, std::string& folder, std::string& error);
bool remove_folder_tree(const std::string& folder);

// A scratch file in the system's temporary folder (TMPDIR on POSIX systems)
// that has no name from the start: it goes with its last handle, however
// the program ends. Open for binary reading and writing; `folder` says where,
// for messages. nullptr with `error` when it cannot be made.
std::FILE* open_anonymous_scratch(std::string& folder, std::string& error);
// Moves FILE to byte OFFSET (beyond 2 GB too); false on failure.
bool seek_file(std::FILE* file, std::uint64_t offset);

}  // namespace tavrix::platform
