// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/serial_port.hpp"

#include <windows.h>
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/windows/native_handle.hpp"
#include "platform/windows/port_names.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

using detail::native_handle;

namespace {

serial_open_status fail(serial_open_status status, std::string& error, const std::string& text) {
    error = text;
    return status;
}

bool is_com_name(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) {
            return false;
        }
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return name[3] != '0';
}

}  // namespace

std::string serial_device_path(const std::string& name) {
    if (is_com_name(name)) {
        std::string upper = "\\\\.\\COM" + name.substr(3);
        return upper;
    }
    return name;
}

std::string serial_port_named(const std::string& name) {
    std::string port = name;
    if (port.rfind("\\\\.\\", 0) == 0 || port.rfind("//./", 0) == 0) {
        port = port.substr(4);
    }
    if (!port.empty() && port.back() == ':') {
        port.pop_back();
    }
    if (!is_com_name(port)) {
        return {};
    }
    return "COM" + port.substr(3);
}

// Windows drivers take any speed in the DCB; the adapters' usual ones are
// what a user can ask for on every system.
bool serial_baud_supported(long baud) {
    static constexpr long SPEEDS[] = {9600,   19200,  38400,  57600,   115200,  230400,  460800,
                                      500000, 576000, 921600, 1000000, 1500000, 2000000, 3000000};
    for (const long speed : SPEEDS) {
        if (speed == baud) {
            return true;
        }
    }
    return false;
}

// The COM ports the serial drivers announce (what Device Manager lists under
// "Ports (COM & LPT)"), and those of the DOS device table that are not
// announced there (wine maps its dosdevices links so).
std::vector<listed_port> list_serial_ports() {
    std::vector<std::string> ports;
    auto add = [&](const std::wstring& wide) {
        const std::string name = detail::to_utf8(wide);
        if (is_com_name(name)) {
            ports.push_back("COM" + name.substr(3));
        }
    };
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t value_name[256];
            DWORD name_length = 256;
            wchar_t data[64];
            DWORD data_size = sizeof data;
            DWORD type = 0;
            const LONG result = RegEnumValueW(key, i, value_name, &name_length, nullptr, &type,
                                              reinterpret_cast<BYTE*>(data), &data_size);
            if (result == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (result == ERROR_SUCCESS && type == REG_SZ) {
                add(std::wstring(data, wcsnlen(data, data_size / sizeof(wchar_t))));
            }
        }
        RegCloseKey(key);
    }
    std::wstring names(65536, L'\0');
    const DWORD length = QueryDosDeviceW(nullptr, names.data(), DWORD(names.size()));
    for (std::size_t start = 0; start < length && names[start] != L'\0';) {
        const std::size_t end = names.find(L'\0', start);
        add(names.substr(start, end - start));
        start = end + 1;
    }
    // COM2 before COM10.
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    const std::map<std::string, std::string> device_names = detail::port_device_names();
    std::vector<listed_port> listed;
    for (const std::string& port : ports) {
        const auto name = device_names.find(port);
        listed.push_back({port, port, name == device_names.end() ? std::string() : name->second});
    }
    return listed;
}

void serial_port::close() {
    if (handle_ != -1) {
        CloseHandle(native_handle(handle_));
        handle_ = -1;
    }
}

serial_open_status serial_port::open(const std::string& name, const serial_settings& settings, std::string& error) {
    close();
    name_ = name;
    if (!serial_baud_supported(settings.baud)) {
        return fail(serial_open_status::bad_setting, error,
                    "cannot set '" + name + "' to " + std::to_string(settings.baud) + " baud");
    }
    // No sharing: a COM port belongs to one program at a time.
    const HANDLE h = CreateFileW(detail::to_wide(serial_device_path(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const std::string why = detail::windows_error_text(code);
        switch (code) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_DEVICE_NOT_CONNECTED:
            case ERROR_DEV_NOT_EXIST:
                return fail(serial_open_status::absent, error,
                            "cannot open '" + name + "': " + why + " (see Device Manager, Ports (COM & LPT))");
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                // Windows answers "access denied" for a port that another program has open.
                return fail(serial_open_status::busy, error, "'" + name + "' is in use by another program");
            default:
                return fail(serial_open_status::failed, error, "cannot open '" + name + "': " + why);
        }
    }
    auto give_up = [&](serial_open_status status, const std::string& text) {
        CloseHandle(h);
        return fail(status, error, text);
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) {
        return give_up(serial_open_status::not_serial, "'" + name + "' is not a serial line; read files with --input");
    }
    // Raw bytes, 8 data bits, no parity, one stop bit, no flow control, and
    // no character of the stream treated as a control character.
    dcb.BaudRate = DWORD(settings.baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb)) {
        return give_up(serial_open_status::bad_setting,
                       "cannot set up the serial line '" + name + "': " + detail::windows_error_text(GetLastError()));
    }
    // A read returns at once with what has arrived, else waits up to the
    // timeout for the first byte and returns it with whatever follows.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = DWORD(settings.read_timeout_ms > 0 ? settings.read_timeout_ms : 1);
    timeouts.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(h, &timeouts)) {
        return give_up(serial_open_status::failed,
                       "cannot set up the serial line '" + name + "': " + detail::windows_error_text(GetLastError()));
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    handle_ = reinterpret_cast<std::intptr_t>(h);
    read_timeout_ms_ = settings.read_timeout_ms;
    return serial_open_status::opened;
}

long serial_port::read(std::uint8_t* buffer, std::size_t size, std::string& error) {
    DWORD got = 0;
    const DWORD wanted = size > 65536 ? 65536 : DWORD(size);
    const ULONGLONG asked_at = GetTickCount64();
    if (!ReadFile(native_handle(handle_), buffer, wanted, &got, nullptr)) {
        error = "cannot read '" + name_ + "': " + detail::windows_error_text(GetLastError());
        return -1;
    }
    // A line whose far end is gone can answer every read at once with nothing
    // (wine's view of a hung-up terminal does); the timeout is waited out
    // here so that the reader does not spin on it.
    const ULONGLONG took = GetTickCount64() - asked_at;
    if (got == 0 && read_timeout_ms_ > 0 && took < ULONGLONG(read_timeout_ms_)) {
        Sleep(DWORD(ULONGLONG(read_timeout_ms_) - took));
    }
    return long(got);
}

bool serial_port::write_all(const std::uint8_t* data, std::size_t size, std::string& error) {
    std::size_t done = 0;
    while (done < size) {
        DWORD wrote = 0;
        const DWORD chunk = size - done > 65536 ? 65536 : DWORD(size - done);
        if (!WriteFile(native_handle(handle_), data + done, chunk, &wrote, nullptr) || wrote == 0) {
            error = "cannot write to '" + name_ + "': " + detail::windows_error_text(GetLastError());
            return false;
        }
        done += wrote;
    }
    return true;
}

}  // namespace tavrix::platform
