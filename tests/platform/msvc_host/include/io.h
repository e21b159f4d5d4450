/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <io.h> (msvcrt.dll's exports). */
#ifndef TAVRIX_MSVC_HOST_IO_H
#define TAVRIX_MSVC_HOST_IO_H

__declspec(dllimport) int __cdecl _setmode(int fd, int mode);

#endif
