/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <windows.h>: the loader functions of
 * KERNEL32.dll that tests/platform/call_runner.c uses. */
#ifndef TAVRIX_MSVC_HOST_WINDOWS_H
#define TAVRIX_MSVC_HOST_WINDOWS_H

typedef struct HINSTANCE__ *HMODULE;
typedef int(__stdcall *FARPROC)(void);

__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char *name);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char *name);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

#define MAKEINTRESOURCEA(i) ((const char *)(unsigned long long)(unsigned short)(i))

#endif
