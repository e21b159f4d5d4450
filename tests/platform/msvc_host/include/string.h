/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <string.h> (msvcrt.dll's exports). */
#ifndef TAVRIX_MSVC_HOST_STRING_H
#define TAVRIX_MSVC_HOST_STRING_H

#include <stddef.h>

void *__cdecl memset(void *to, int value, size_t count);
void *__cdecl memcpy(void *to, const void *from, size_t count);
size_t __cdecl strlen(const char *text);
int __cdecl strcmp(const char *a, const char *b);
char *__cdecl strchr(const char *text, int c);
char *__cdecl strtok(char *text, const char *delimiters);

#endif
