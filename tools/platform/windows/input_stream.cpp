// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/input_stream.hpp"

#include <windows.h>
#include <chrono>
#include <thread>

#include "platform/windows/native_handle.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

using detail::native_handle;

namespace {
constexpr auto FOLLOW_GAP = std::chrono::milliseconds(20);
}  // namespace

// Only a handle that open() created is closed; the standard input handle from GetStdHandle is left
// to the process.
input_stream::~input_stream() {
    if (owned_ && handle_ != -1) {
        CloseHandle(native_handle(handle_));
    }
}

// "-" picks standard input and returns opened at once. A missing file or folder gives absent, any
// other failure gives failed, and both fill error.
input_open_status input_stream::open(const std::string& path, int read_timeout_ms, std::string& error, bool follow) {
    read_timeout_ms_ = read_timeout_ms;
    follow_ = follow;
    name_ = path == "-" ? "standard input" : "'" + path + "'";
    if (path == "-") {
        handle_ = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
        return input_open_status::opened;
    }
    // Others may go on writing the file while it is followed.
    const HANDLE h =
        CreateFileW(detail::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = "cannot open '" + path + "': " + detail::windows_error_text(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? input_open_status::absent
                                                                            : input_open_status::failed;
    }
    // Only disk files get follow handling and offset tracking; pipes and consoles never do.
    regular_file_ = GetFileType(h) == FILE_TYPE_DISK;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    owned_ = true;
    return input_open_status::opened;
}

long input_stream::read(std::uint8_t* buffer, std::size_t size, std::string& error) {
    const HANDLE h = native_handle(handle_);
    const DWORD type = GetFileType(h);
    // Reads are capped at 65536 bytes so the DWORD conversion cannot cut a larger size_t.
    DWORD wanted = size > 65536 ? 65536 : DWORD(size);
    // A pipe cannot be read with a time limit: its reader looks first and
    // reads only what is there.
    if (type == FILE_TYPE_PIPE) {
        DWORD available = 0;
        // Polls every 5 ms until bytes wait or the limit passes, then returns 0 for "nothing yet".
        // With a limit of 0, a single empty peek already gives up.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(read_timeout_ms_);
        while (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
            if (std::chrono::steady_clock::now() >= give_up) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop leaves with nothing available only when PeekNamedPipe failed; a broken pipe
        // means the writer closed its end.
        if (available == 0) {
            const DWORD code = GetLastError();
            ended_ = code == ERROR_BROKEN_PIPE;
            error = ended_ ? name_ + " ended" : "cannot read " + name_ + ": " + detail::windows_error_text(code);
            return -1;
        }
        // Asks for no more than is waiting, so ReadFile returns without blocking.
        wanted = available < wanted ? available : wanted;
    } else if (type == FILE_TYPE_CHAR && WaitForSingleObject(h, DWORD(read_timeout_ms_)) == WAIT_TIMEOUT) {
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(h, buffer, wanted, &got, nullptr)) {
        const DWORD code = GetLastError();
        // ended_ separates a normal end of input from a read error.
        ended_ = code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF;
        error = ended_ ? name_ + " ended" : "cannot read " + name_ + ": " + detail::windows_error_text(code);
        return -1;
    }
    // At the end of a followed file: if the file is now shorter than what was read (offset_ 4096,
    // size 100), it was cut or rewritten, so reading starts again at 0 and RESTARTED is returned.
    // Otherwise it waits FOLLOW_GAP and reports 0.
    if (got == 0 && regular_file_ && follow_) {
        LARGE_INTEGER file_size{};
        if (GetFileSizeEx(h, &file_size) && std::uint64_t(file_size.QuadPart) < offset_ &&
            SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
            offset_ = 0;
            return RESTARTED;
        }
        std::this_thread::sleep_for(FOLLOW_GAP);
        return 0;
    }
    // Zero bytes without following means the data is over.
    if (got == 0) {
        ended_ = true;
        error = name_ + " ended";
        return -1;
    }
    // Only disk files count offset_, since only they are compared with the file size.
    if (regular_file_) {
        offset_ += got;
    }
    return long(got);
}

}  // namespace tavrix::platform
