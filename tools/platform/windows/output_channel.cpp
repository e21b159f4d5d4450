// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/output_channel.hpp"

#include <windows.h>

#include "platform/windows/native_handle.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

using detail::native_handle;

// close() releases both the file handle and the duplicated thread handle.
output_channel::~output_channel() { close(); }

// "-" writes to standard output, which is not owned. Any other path is created or emptied, and
// error gets the Windows code on failure.
bool output_channel::open(const std::string& path, int& error) {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (path != "-") {
        h = CreateFileW(detail::to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = int(GetLastError());
            return false;
        }
        owned_ = true;
    }
    // regular_ limits truncate() to disk files.
    regular_ = GetFileType(h) == FILE_TYPE_DISK;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

// A blocked WriteFile cannot be waited on together with a cancel event:
// cancel() ends it with CancelSynchronousIo on the writer's thread.
long output_channel::write_some(const char* data, std::size_t size, int& error) {
    // The first write stores a real handle to the writing thread. GetCurrentThread gives a
    // pseudo-handle that means "the caller", so it is duplicated for cancel() to reach this
    // thread.
    if (thread_ == 0) {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        thread_ = reinterpret_cast<std::intptr_t>(self);
    }
    if (cancelled_) {
        return 0;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(native_handle(handle_), data, size > 65536 ? 65536 : DWORD(size), &written, nullptr);
    // The code is read straight after WriteFile, before any other call can replace it.
    const DWORD code = GetLastError();
    // A write cut off by CancelSynchronousIo fails; checking cancelled_ first turns that into 0
    // instead of an error.
    if (cancelled_) {
        return 0;
    }
    // A successful write of zero bytes is reported as ERROR_WRITE_FAULT, so a caller looping until
    // done cannot spin forever.
    if (!ok || written == 0) {
        error = ok ? int(ERROR_WRITE_FAULT) : int(code);
        return -1;
    }
    return long(written);
}

// The flag is set before the cancel so the writer sees it when WriteFile returns. Before any
// write, thread_ is 0 and only the flag acts.
void output_channel::cancel() {
    cancelled_ = true;
    if (const std::intptr_t thread = thread_) {
        CancelSynchronousIo(reinterpret_cast<HANDLE>(thread));
    }
}

// Moves the file position to size and ends the file there, so later writes continue at size;
// failures are ignored.
void output_channel::truncate(std::uint64_t size) {
    if (regular_) {
        LARGE_INTEGER at{};
        at.QuadPart = LONGLONG(size);
        if (SetFilePointerEx(native_handle(handle_), at, nullptr, FILE_BEGIN)) {
            SetEndOfFile(native_handle(handle_));
        }
    }
}

// Can run twice: handle_ becomes -1, and exchange(0) closes the thread handle only once.
void output_channel::close() {
    if (owned_) {
        CloseHandle(native_handle(handle_));
        owned_ = false;
    }
    handle_ = -1;
    if (const std::intptr_t thread = thread_.exchange(0)) {
        CloseHandle(reinterpret_cast<HANDLE>(thread));
    }
}

// These codes mean the reading end of the pipe was closed.
bool output_channel::reader_gone(int error) { return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA; }

// A Windows pipe is opened at once or not at all: open() never waits for a reader.
bool output_channel::no_reader(int) { return false; }

std::string output_channel::error_text(int error) { return detail::windows_error_text(DWORD(error)); }

}  // namespace tavrix::platform
