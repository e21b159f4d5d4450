/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * The call stream both runners read (call_runner.c for the classic library,
 * kalman_runner.c for the Kalman estimator): one call a line, words split by
 * blanks, '#' starting a comment line, buffers as hex. Each runner defines
 * RUNNER_NAME before including this and passes its own call to run_stream().
 * A malformed stream ends the runner with 2 and the line it stopped at.
 * Header only, with static functions: the Windows kit's hosts are built from
 * one source file each by compilers that see nothing else of the tree.
 */
#ifndef TAVRIX_CALL_STREAM_H
#define TAVRIX_CALL_STREAM_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

#define FILL 0xAA
#define GUARD 64
#define MAX_LINE 4096
#define MAX_BUFFER 1024

static void fail(const char *what, long line_number) {
    if (line_number > 0)
        fprintf(stderr, RUNNER_NAME ": line %ld: %s\n", line_number, what);
    else
        fprintf(stderr, RUNNER_NAME ": %s\n", what);
    exit(2);
}

static int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Decodes HEX into buffer, which is zero beyond the decoded bytes. */
static void parse_hex(const char *text, unsigned char *buffer, long line_number) {
    size_t length = strlen(text);
    size_t i;
    if (length % 2 != 0 || length / 2 > MAX_BUFFER) fail("bad hex length", line_number);
    memset(buffer, 0, MAX_BUFFER);
    for (i = 0; i < length / 2; i++) {
        int high = hex_digit((unsigned char)text[2 * i]);
        int low = hex_digit((unsigned char)text[2 * i + 1]);
        if (high < 0 || low < 0) fail("bad hex digit", line_number);
        buffer[i] = (unsigned char)(high * 16 + low);
    }
}

static int parse_unit(const char *text, long line_number) {
    char *end;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < -2147483647L - 1 || value > 2147483647L)
        fail("bad unit index", line_number);
    return (int)value;
}

/* Reads standard input to its end, handing each call's words (at most three)
 * to RUN; 0 when every answer was written, 2 otherwise. */
static int run_stream(void (*run)(char **token, int count, long line_number, void *context), void *context) {
    static char line[MAX_LINE];
    long line_number = 0;
#if defined(_WIN32)
    /* Identical bytes on every platform: no CR before each newline. */
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    while (fgets(line, sizeof line, stdin) != NULL) {
        char *token[3];
        int count = 0;
        char *word;
        line_number++;
        if (strchr(line, '\n') == NULL && !feof(stdin)) fail("line too long", line_number);
        for (word = strtok(line, " \t\r\n"); word != NULL && count < 3; word = strtok(NULL, " \t\r\n"))
            token[count++] = word;
        if (count == 0 || token[0][0] == '#') continue;
        run(token, count, line_number, context);
    }
    if (ferror(stdin)) fail("read error", 0);
    return fflush(stdout) == 0 ? 0 : 2;
}

#endif
