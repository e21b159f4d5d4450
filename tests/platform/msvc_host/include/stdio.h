/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <stdio.h>: the part of msvcrt.dll's stdio
 * that tests/platform/call_runner.c uses, declared as msvcrt.dll exports it. */
#ifndef TAVRIX_MSVC_HOST_STDIO_H
#define TAVRIX_MSVC_HOST_STDIO_H

#include <stddef.h>

typedef struct _iobuf {
    char *_ptr;
    int _cnt;
    char *_base;
    int _flag;
    int _file;
    int _charbuf;
    int _bufsiz;
    char *_tmpfname;
} FILE;

__declspec(dllimport) FILE *__cdecl __iob_func(void);
#define stdin (&__iob_func()[0])
#define stdout (&__iob_func()[1])
#define stderr (&__iob_func()[2])

__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) int __cdecl fprintf(FILE *stream, const char *format, ...);
/* What the compiler turns some printf calls into. */
__declspec(dllimport) int __cdecl puts(const char *text);
__declspec(dllimport) int __cdecl putchar(int c);
__declspec(dllimport) char *__cdecl fgets(char *line, int size, FILE *stream);
__declspec(dllimport) int __cdecl feof(FILE *stream);
__declspec(dllimport) int __cdecl ferror(FILE *stream);
__declspec(dllimport) int __cdecl fflush(FILE *stream);
__declspec(dllimport) int __cdecl _fileno(FILE *stream);

#endif
