/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <fcntl.h>. */
#ifndef TAVRIX_MSVC_HOST_FCNTL_H
#define TAVRIX_MSVC_HOST_FCNTL_H

#define _O_BINARY 0x8000

#endif
