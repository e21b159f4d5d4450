/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <stdlib.h> (msvcrt.dll's exports). */
#ifndef TAVRIX_MSVC_HOST_STDLIB_H
#define TAVRIX_MSVC_HOST_STDLIB_H

#include <stddef.h>

__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);
__declspec(dllimport) long __cdecl strtol(const char *text, char **end, int base);

#endif
