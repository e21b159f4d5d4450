/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * kalman_runner: feeds a call stream in call_runner's format through the
 * Kalman estimator's exports and writes one answer line per call, so
 * that its builds for different platforms can be compared as the classic
 * library's are. The stream's setconfig and getconfig calls carry the classic
 * library's configuration block, which is not the estimator's own (its
 * tavrix_kalman_config), so they are answered "skipped"; version asks for the
 * state size and answers 1 if it is positive (its value depends on the
 * platform's alignment of doubles: 872 bytes on i386 Linux, 896 on Windows).
 *
 * Calls:   version | caldata U HEX | compute U HEX | reset U | getconfig U |
 *          setconfig U HEX                   ('#' starts a comment line)
 * Answers: <call> <unit> -> <return code> <hex of the 48-byte result | ->
 *
 * The result buffer is filled with 0xAA before each call and followed by
 * guard bytes; a write past the result adds " OVERRUN".
 *
 * Built with TAVRIX_PE_LOADER (i386 Linux only) it links no library: it maps
 * the 32-bit Windows DLL named on its command line (pe_loader.c), checks that
 * it exports exactly the six names at the ordinals of its .def, and makes
 * every call through pe_call_cdecl (a stack aligned to 4 bytes only, and the
 * cdecl rules checked after each call).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrix_kalman.h"

#define RUNNER_NAME "kalman_runner"
#include "call_stream.h"

#if defined(TAVRIX_PE_LOADER)
#  include <stdint.h>
#  include "pe_loader.h"
#endif

#define RESULT_SIZE ((int)sizeof(tavrix_kalman_result))

#if defined(TAVRIX_PE_LOADER)
/* Ordinals as in src/kalman/tavrixalg_kalman.def. */
static const char *const EXPORT_NAMES[6] = {"tavrix_kalman_caldata",   "tavrix_kalman_compute",
                                            "tavrix_kalman_reset",     "tavrix_kalman_state_size",
                                            "tavrix_kalman_setconfig", "tavrix_kalman_getconfig"};
static void *dll_functions[6];

static int call_dll(int ordinal, const uint32_t *args, int count) {
    return pe_call_cdecl_in_turn(EXPORT_NAMES[ordinal - 1], dll_functions[ordinal - 1], args, count);
}

#  define ARG PE_ARG
static int k_caldata(int u, const void *c) {
    uint32_t a[] = {(uint32_t)u, ARG(c)};
    return call_dll(1, a, 2);
}
static int k_compute(int u, const void *r, tavrix_kalman_result *o) {
    uint32_t a[] = {(uint32_t)u, ARG(r), ARG(o)};
    return call_dll(2, a, 3);
}
static int k_reset(int u) {
    uint32_t a[] = {(uint32_t)u};
    return call_dll(3, a, 1);
}
static int k_state_size(void) { return call_dll(4, NULL, 0); }
#  undef ARG

static void load_dll(const char *path) {
    struct pe_image *image;
    int ordinal;
    if (path == NULL) fail("usage: kalman_runner DLL < STREAM", 0);
    image = pe_load(path);
    if (pe_export_name_count(image) != 6) fail("the DLL does not export exactly six names", 0);
    for (ordinal = 1; ordinal <= 6; ordinal++) {
        const char *name = EXPORT_NAMES[ordinal - 1];
        void *by_name = pe_export_by_name(image, name);
        void *by_ordinal = pe_export_by_ordinal(image, (unsigned)ordinal);
        if (by_name == NULL || by_name != by_ordinal) {
            fprintf(stderr, "kalman_runner: %s: by name %p, by ordinal %d %p\n", name, by_name, ordinal, by_ordinal);
            exit(2);
        }
        dll_functions[ordinal - 1] = by_ordinal;
    }
}
#else
#  define k_caldata tavrix_kalman_caldata
#  define k_compute tavrix_kalman_compute
#  define k_reset tavrix_kalman_reset
#  define k_state_size tavrix_kalman_state_size
#endif

static void run_call(char **token, int count, long line_number, void *context) {
    static unsigned char input[MAX_BUFFER];
    static unsigned char output[RESULT_SIZE + GUARD];
    (void)context;
    const char *call = token[0];
    int unit, rc, i;

    if (strcmp(call, "version") == 0) {
        printf("version - -> %d -\n", k_state_size() > 0 ? 1 : 0);
        return;
    }
    if (count < 2) fail("missing unit index", line_number);
    unit = parse_unit(token[1], line_number);
    if (strcmp(call, "getconfig") == 0 || strcmp(call, "setconfig") == 0) {
        printf("%s %d -> skipped\n", call, unit);
        return;
    }
    if (strcmp(call, "reset") == 0) {
        printf("reset %d -> %d -\n", unit, k_reset(unit));
        return;
    }
    if (count < 3) fail("missing hex buffer", line_number);
    parse_hex(token[2], input, line_number);
    if (strcmp(call, "caldata") == 0) {
        printf("caldata %d -> %d -\n", unit, k_caldata(unit, input));
        return;
    }
    if (strcmp(call, "compute") != 0) fail("unknown call", line_number);
    memset(output, FILL, sizeof output);
    rc = k_compute(unit, input, (tavrix_kalman_result *)(void *)output);
    printf("compute %d -> %d ", unit, rc);
    if (rc == 1)
        for (i = 0; i < RESULT_SIZE; i++) printf("%02x", output[i]);
    else
        printf("-");
    for (i = RESULT_SIZE; i < RESULT_SIZE + GUARD; i++)
        if (output[i] != FILL) {
            printf(" OVERRUN");
            break;
        }
    printf("\n");
}

int main(int argc, char **argv) {
#if defined(TAVRIX_PE_LOADER)
    load_dll(argc > 1 ? argv[1] : NULL);
#else
    (void)argc;
    (void)argv;
#endif
    return run_stream(run_call, NULL);
}
