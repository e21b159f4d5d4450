// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/stop_signals.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

namespace {

using detail::to_utf8;
using detail::to_wide;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the name part starts: after the last separator, or after "C:".
std::size_t name_start(const std::string& path) {
    // "C:\a\b.txt" gives 5, "C:b" gives 2, and "b" gives 0.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        return slash + 1;
    }
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// GetFileType sorts the handle into character devices (such as consoles and COM ports), pipes, or
// disk files. Only disk files get an identity, built from the volume serial and a 64-bit file
// index joined from two 32-bit halves. Only regular files get a size.
file_facts facts_of_handle(HANDLE h) {
    file_facts facts;
    switch (GetFileType(h)) {
        case FILE_TYPE_CHAR:
            facts.kind = file_kind::device;
            return facts;
        case FILE_TYPE_PIPE:
            facts.kind = file_kind::pipe;
            return facts;
        case FILE_TYPE_DISK:
            break;
        default:
            facts.kind = file_kind::other;
            return facts;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        facts.kind = file_kind::other;
        return facts;
    }
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::folder : file_kind::regular;
    facts.identity = {info.dwVolumeSerialNumber,
                      (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow)};
    if (facts.kind == file_kind::regular) {
        facts.size = (std::uint64_t(info.nFileSizeHigh) << 32) | std::uint64_t(info.nFileSizeLow);
    }
    return facts;
}

// Opens what a path leads to (through links), for its facts only.
HANDLE open_for_facts(const std::string& path) {
    // Asks only to read attributes, and shares everything so a file another program holds open can
    // still be examined. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
    return CreateFileW(to_wide(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A name part no other run is likely to pick at the same moment; CREATE_NEW
// makes sure an existing file is never used.
std::string unique_suffix() {
    // The counter keeps two calls in the same tick and process apart. Six base-36 characters are
    // taken from the low end: a mix of 37 gives "b", "b", then "a" four times, which is "bbaaaa".
    static std::atomic<unsigned> counter{0};
    const unsigned long long mix = GetTickCount64() * 2654435761ULL ^ (std::uint64_t(GetCurrentProcessId()) << 20) ^
                                   counter.fetch_add(1) * 40503ULL;
    static constexpr char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    unsigned long long rest = mix;
    for (int i = 0; i < 6; ++i) {
        suffix += DIGITS[rest % 36];
        rest /= 36;
    }
    return suffix;
}

// Temporary files still open, removed when a console event ends a program
// that does not handle stops itself.
std::mutex pending_mutex;
// Guarded by pending_mutex because Windows runs console control handlers on a thread of their own.
// The paths are stored wide so the handler needs no conversion.
std::vector<std::wstring> pending;

// A program with stop handlers installed cleans up its own files, so nothing is deleted for it
// here.
BOOL WINAPI remove_pending_on_exit(DWORD) {
    if (!stop_handlers_installed()) {
        std::lock_guard<std::mutex> lock(pending_mutex);
        // Opened with FILE_SHARE_DELETE: each goes when its handle closes at exit.
        for (const std::wstring& path : pending) {
            DeleteFileW(path.c_str());
        }
    }
    return FALSE;  // the next handler (the default one) ends the program
}

void remember_pending(const std::string& path) {
    std::lock_guard<std::mutex> lock(pending_mutex);
    // Read and set under pending_mutex, so the console handler is registered once, with the first
    // temporary file.
    static bool handler = false;
    if (!handler) {
        SetConsoleCtrlHandler(remove_pending_on_exit, TRUE);
        handler = true;
    }
    pending.push_back(to_wide(path));
}

// Virus scanners and indexers hold a new file for a moment: a replacement
// refused for sharing is tried again for about a second.
bool transient(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED; }

// The user's temporary folder (TMP, TEMP, or the profile's), with its reason
// in `error` when Windows names none.
bool temporary_base(std::wstring& base, std::string& error) {
    // MAX_PATH + 1 is the most GetTempPathW returns. The length it returns leaves out the
    // terminator, and the trailing backslash stays.
    base.assign(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(DWORD(base.size()), base.data());
    // A result larger than the buffer is the size needed, not a written length.
    if (length == 0 || length > base.size()) {
        error = "cannot find the temporary folder: " + detail::windows_error_text(GetLastError());
        return false;
    }
    base.resize(length);
    return true;
}

}  // namespace

// A missing or unreachable path gives default-constructed facts.
file_facts facts_of_path(const std::string& path) {
    const HANDLE h = open_for_facts(path);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    const file_facts facts = facts_of_handle(h);
    CloseHandle(h);
    return facts;
}

file_facts facts_of_stream(int stream) {
    // The stream is a C runtime descriptor, such as 0 for standard input. One with no handle
    // behind it gives default facts.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
    return h == INVALID_HANDLE_VALUE ? file_facts{} : facts_of_handle(h);
}

std::FILE* open_file(const std::string& path, const char* mode) {
    // Both the path and the mode are widened so that non-ASCII names open.
    return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
}

bool remove_file(const std::string& path) { return DeleteFileW(to_wide(path).c_str()) != 0; }

// Only the read-only attribute is checked. A missing path counts as not writable.
bool is_writable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// Describes errno, which the C runtime calls here such as _wfopen set.
std::string last_error_text() { return std::strerror(errno); }

// "a\b" gives "a", "C:\x" gives "C:\", "\x" gives "\", "C:x" gives "C:", and "x" gives ".".
std::string parent_folder(const std::string& path) {
    const std::size_t start = name_start(path);
    if (start == 0) {
        return ".";
    }
    std::string folder = path.substr(0, start);
    // "C:\x" and "\x" keep their root; "a\b" drops the separator.
    const bool root = start == 1 || (start == 3 && folder[1] == ':') || (start == 2 && folder[1] == ':');
    if (!root && is_separator(folder.back())) {
        folder.pop_back();
    }
    return folder;
}

// "C:\a\b.txt" gives "b.txt" and "C:b" gives "b".
std::string base_name(const std::string& path) { return path.substr(name_start(path)); }

std::string join_path(const std::string& folder, const std::string& name) {
    // No separator is added after an existing one or after a bare drive, because "C:" followed by
    // "x" names x in that drive's current folder. ("a", "b") gives "a\b", ("C:\", "b") gives
    // "C:\b", and ("", "b") gives "b".
    if (folder.empty() || is_separator(folder.back()) || (folder.size() == 2 && folder[1] == ':')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

// Opens the path through any links and asks for its final, normalized name. Any failure returns
// the path unchanged.
std::string resolved_path(const std::string& path) {
    const HANDLE h = open_for_facts(path);
    if (h == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    // A buffer that is too short makes the call return the size needed, so it is tried once more
    // with that much room.
    if (length >= final.size()) {
        final.resize(length + 1);
        length = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (length == 0 || length >= final.size()) {
        return path;
    }
    final.resize(length);
    // "\\?\C:\..." is the same place as "C:\...", which every program understands.
    if (final.rfind(L"\\\\?\\", 0) == 0 && final.size() > 6 && final[5] == L':') {
        final.erase(0, 4);
    }
    return to_utf8(final);
}

// Windows has no unnamed file that can be given a name later: always named.
bool create_temporary_beside(const std::string& target, temporary_file& temporary, std::string& reason, bool) {
    // "C:\d\out.csv" gives the stem "C:\d\.out.csv.", which is followed by six suffix characters;
    // the file therefore sits in the target's own folder. The unnamed flag is not used here.
    const std::string stem = join_path(parent_folder(target), "." + base_name(target) + ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + unique_suffix();
        // Delete sharing lets the exit handler remove the file while it is still open. CREATE_NEW
        // fails on a name already taken, and the next of 100 suffixes is tried.
        const HANDLE h = CreateFileW(to_wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            reason = detail::windows_error_text(code);
            return false;
        }
        // The descriptor takes ownership of the handle, and the FILE takes it from the descriptor.
        // Cleanup therefore closes only the last holder: the handle when no descriptor was made,
        // or the descriptor otherwise.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
        temporary.file = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (temporary.file == nullptr) {
            reason = std::strerror(errno);
            if (fd < 0) {
                CloseHandle(h);
            } else {
                _close(fd);
            }
            DeleteFileW(to_wide(name).c_str());
            return false;
        }
        temporary.path = name;
        // The file stays on the exit handler's list until settle_temporary drops it.
        remember_pending(name);
        return true;
    }
    reason = "no free temporary name beside it";
    return false;
}

// Called once the temporary has been renamed or removed, so the exit handler no longer acts on
// that path. std::erase drops every equal entry.
void settle_temporary(const std::string& path) {
    std::lock_guard<std::mutex> lock(pending_mutex);
    const std::wstring wide = to_wide(path);
    std::erase(pending, wide);
}

// Up to 20 tries 50 ms apart, about a second in all. Only sharing and access refusals are retried;
// any other code ends the loop at once, and the last code becomes the reason.
bool replace_file(const std::string& from, const std::string& target, std::string& reason) {
    const std::wstring wide_from = to_wide(from);
    const std::wstring wide_target = to_wide(target);
    DWORD code = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // ReplaceFile keeps the target's attributes and permissions; it needs
        // the target to exist, and MoveFileEx covers the rest.
        if (GetFileAttributesW(wide_target.c_str()) != INVALID_FILE_ATTRIBUTES &&
            ReplaceFileW(wide_target.c_str(), wide_from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
            return true;
        }
        // MOVEFILE_WRITE_THROUGH returns only once the move has reached the disk.
        if (MoveFileExW(wide_from.c_str(), wide_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        // When both calls failed, this is MoveFileExW's code.
        code = GetLastError();
        if (!transient(code)) {
            break;
        }
        Sleep(50);
    }
    reason = detail::windows_error_text(code);
    return false;
}

// Tries up to 100 names of the form prefix plus six characters in the temporary folder. A name
// already taken moves on to the next; any other failure stops at once.
bool create_temporary_folder(const std::string& prefix, std::string& folder, std::string& error) {
    std::wstring base;
    if (!temporary_base(base, error)) {
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = join_path(to_utf8(base), prefix + unique_suffix());
        if (CreateDirectoryW(to_wide(name).c_str(), nullptr)) {
            folder = name;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    error =
        "cannot create a temporary folder in '" + to_utf8(base) + "': " + detail::windows_error_text(GetLastError());
    return false;
}

std::FILE* open_anonymous_scratch(std::string& folder, std::string& error) {
    std::wstring base;
    if (!temporary_base(base, error)) {
        return nullptr;
    }
    // The folder is reported to the caller even though the file inside it has no usable name.
    folder = to_utf8(base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = join_path(folder, "tavrix-spill-" + unique_suffix());
        // Windows deletes it when the last handle closes; no other program may open it.
        const HANDLE h = CreateFileW(to_wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            error = detail::windows_error_text(GetLastError());
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            error = std::strerror(errno);
            return nullptr;
        }
        // When _fdopen fails, _close also closes the handle, which deletes the file, and null is
        // returned.
        std::FILE* file = _fdopen(fd, "w+b");
        if (file == nullptr) {
            error = std::strerror(errno);
            _close(fd);
        }
        return file;
    }
    error = "no free name";
    return nullptr;
}

// _fseeki64 takes a 64-bit offset, whereas fseek's long is 32 bits on Windows and stops at 2 GiB.
bool seek_file(std::FILE* file, std::uint64_t offset) { return _fseeki64(file, std::int64_t(offset), SEEK_SET) == 0; }

bool remove_folder_tree(const std::string& folder) {
    std::error_code code;
    // The error_code form does not throw, and a folder that does not exist counts as success.
    std::filesystem::remove_all(std::filesystem::path(to_wide(folder)), code);
    return !code;
}

}  // namespace tavrix::platform
