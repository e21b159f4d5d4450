// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/process.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

namespace {

// The program on PATH only: CreateProcess's own search would try the
// current folder first, where a file of that name may be anyone's.
std::wstring find_on_path(const std::wstring& name) {
    // A name with a slash, backslash or drive colon is used as given, and only if it exists.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ? name : std::wstring();
    }
    // The first call returns the size with its terminator. The second returns the length without
    // it, and resize drops the terminator. An unset PATH leaves path empty, so nothing is found.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    const bool has_extension = name.find(L'.') != std::wstring::npos;
    std::size_t start = 0;
    // Walks the ';'-separated folders, skipping empty entries.
    while (start <= path.size()) {
        const std::size_t end = path.find(L';', start);
        std::wstring folder = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!folder.empty()) {
            if (folder.back() != L'\\' && folder.back() != L'/') {
                folder += L'\\';
            }
            for (const wchar_t* extension : {L".exe", L""}) {
                // A name without a dot tries only folder\name.exe ("git" -> "C:\bin\git.exe"); a
                // name with a dot tries only itself ("run.cmd" -> "C:\bin\run.cmd").
                if (has_extension != (*extension == L'\0')) {
                    continue;
                }
                const std::wstring candidate = folder + name + extension;
                const DWORD attributes = GetFileAttributesW(candidate.c_str());
                // A directory with a matching name does not count.
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    return candidate;
                }
            }
        }
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// Blocks until the child exits and returns its exit status, or PROGRAM_NOT_FOUND or
// PROGRAM_FAILED.
int run_program(const std::vector<std::string>& command) {
    if (command.empty()) {
        return PROGRAM_FAILED;
    }
    const std::wstring program = find_on_path(detail::to_wide(command[0]));
    if (program.empty()) {
        return PROGRAM_NOT_FOUND;
    }
    // CreateProcessW may write into the command line, so it is passed as a modifiable wstring
    // buffer.
    std::wstring line = detail::to_wide(windows_command_line(command));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The resolved path is given explicitly so CreateProcess does no search of its own.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return PROGRAM_FAILED;
    }
    // Only the process handle is needed, to wait for the child and read its exit code.
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    const BOOL known = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return known ? int(status) : PROGRAM_FAILED;
}

}  // namespace tavrix::platform
