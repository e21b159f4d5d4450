/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * call_runner: feeds a stream of library calls (one per line on standard
 * input) through the six exports and writes one answer line per call on
 * standard output, so that builds for different platforms can be compared.
 *
 * Calls:   version | caldata U HEX | compute U HEX | getconfig U |
 *          setconfig U HEX | reset U         ('#' starts a comment line)
 * Answers: <call> <unit> -> <return code> <hex of the output buffer | ->
 *
 * Output buffers are filled with 0xAA before each call and followed by guard
 * bytes: compute's result is printed when it answers 1 or when it wrote into
 * the buffer anyway, getconfig's 20 bytes and the first 8 bytes of version's
 * buffer always; a write past the documented size adds " OVERRUN".
 *
 * The program is linked against the library (on Windows through its import
 * library, by name). On Windows it also resolves every export through
 * GetProcAddress, by name and by ordinal, insists that all three addresses
 * agree and makes the calls through the ordinal ones.
 *
 * Built with TAVRIX_PE_LOADER (i386 Linux only) it links no library: it maps
 * the 32-bit Windows DLL named on its command line (pe_loader.c), checks that
 * the DLL exports exactly the six names at ordinals 1 to 6, resolves each by
 * name and by ordinal and makes every call through a stack aligned to 4
 * bytes only, cycling through the three misalignments; a call that breaks
 * the cdecl rules (stack pointer, callee-saved registers, direction flag)
 * stops it with exit 2.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrixalg.h"

#define RUNNER_NAME "call_runner"
#include "call_stream.h"

#if defined(_WIN32)
#  include <windows.h>
#elif defined(TAVRIX_PE_LOADER)
#  include <stdint.h>
#  include "pe_loader.h"
#endif

typedef int(TAVRIXALG_CALL *version_fn)(char *);
typedef int(TAVRIXALG_CALL *caldata_fn)(int, const void *);
typedef int(TAVRIXALG_CALL *compute_fn)(int, const void *, void *);
typedef int(TAVRIXALG_CALL *getconfig_fn)(int, void *);
typedef int(TAVRIXALG_CALL *reset_fn)(int);
typedef int(TAVRIXALG_CALL *setconfig_fn)(int, const void *);

struct exports {
    version_fn version;
    caldata_fn caldata;
    compute_fn compute;
    getconfig_fn getconfig;
    reset_fn reset;
    setconfig_fn setconfig;
};

#if defined(_WIN32) || defined(TAVRIX_PE_LOADER)
/* The export table as hosts rely on it: name and ordinal of each entry. */
static const char *const EXPORT_NAMES[6] = {
    "_tavrixGetDllVersion",       "_tavrixalgorithm_caldata", "_tavrixalgorithm_compute",
    "_tavrixalgorithm_getconfig", "_tavrixalgorithm_reset",   "_tavrixalgorithm_setconfig",
};
#endif

#if !defined(TAVRIX_PE_LOADER)
static struct exports linked_exports(void) {
    struct exports e;
    e.version = _tavrixGetDllVersion;
    e.caldata = _tavrixalgorithm_caldata;
    e.compute = _tavrixalgorithm_compute;
    e.getconfig = _tavrixalgorithm_getconfig;
    e.reset = _tavrixalgorithm_reset;
    e.setconfig = _tavrixalgorithm_setconfig;
    return e;
}
#endif

#if defined(_WIN32)
typedef void (*any_fn)(void);

static any_fn resolve(HMODULE dll, int ordinal, any_fn linked) {
    any_fn by_name = (any_fn)GetProcAddress(dll, EXPORT_NAMES[ordinal - 1]);
    any_fn by_ordinal = (any_fn)GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
    if (by_name == NULL || by_ordinal == NULL || by_name != by_ordinal || by_name != linked) {
        fprintf(stderr, "call_runner: %s: by name %p, by ordinal %d %p, linked %p\n", EXPORT_NAMES[ordinal - 1],
                (void *)(size_t)by_name, ordinal, (void *)(size_t)by_ordinal, (void *)(size_t)linked);
        exit(2);
    }
    return by_ordinal;
}

static struct exports loaded_exports(const char *dll_path) {
    struct exports linked = linked_exports();
    struct exports e;
    HMODULE dll;
    (void)dll_path;
    dll = LoadLibraryA("TavrixAlg.dll");
    if (dll == NULL) fail("LoadLibrary(TavrixAlg.dll) failed", 0);
    e.version = (version_fn)resolve(dll, 1, (any_fn)linked.version);
    e.caldata = (caldata_fn)resolve(dll, 2, (any_fn)linked.caldata);
    e.compute = (compute_fn)resolve(dll, 3, (any_fn)linked.compute);
    e.getconfig = (getconfig_fn)resolve(dll, 4, (any_fn)linked.getconfig);
    e.reset = (reset_fn)resolve(dll, 5, (any_fn)linked.reset);
    e.setconfig = (setconfig_fn)resolve(dll, 6, (any_fn)linked.setconfig);
    return e;
}
#elif defined(TAVRIX_PE_LOADER)
static void *dll_functions[6];

static int call_dll(int ordinal, const uint32_t *args, int count) {
    return pe_call_cdecl_in_turn(EXPORT_NAMES[ordinal - 1], dll_functions[ordinal - 1], args, count);
}

#  define ARG PE_ARG
static int dll_version(char *b) {
    uint32_t a[] = {ARG(b)};
    return call_dll(1, a, 1);
}
static int dll_caldata(int u, const void *c) {
    uint32_t a[] = {(uint32_t)u, ARG(c)};
    return call_dll(2, a, 2);
}
static int dll_compute(int u, const void *r, void *o) {
    uint32_t a[] = {(uint32_t)u, ARG(r), ARG(o)};
    return call_dll(3, a, 3);
}
static int dll_getconfig(int u, void *c) {
    uint32_t a[] = {(uint32_t)u, ARG(c)};
    return call_dll(4, a, 2);
}
static int dll_reset(int u) {
    uint32_t a[] = {(uint32_t)u};
    return call_dll(5, a, 1);
}
static int dll_setconfig(int u, const void *c) {
    uint32_t a[] = {(uint32_t)u, ARG(c)};
    return call_dll(6, a, 2);
}
#  undef ARG

static struct exports loaded_exports(const char *dll_path) {
    struct pe_image *image;
    struct exports e;
    int ordinal;
    if (dll_path == NULL) fail("usage: call_runner DLL < STREAM", 0);
    image = pe_load(dll_path);
    if (pe_export_name_count(image) != 6) fail("the DLL does not export exactly six names", 0);
    for (ordinal = 1; ordinal <= 6; ordinal++) {
        const char *name = EXPORT_NAMES[ordinal - 1];
        void *by_name = pe_export_by_name(image, name);
        void *by_ordinal = pe_export_by_ordinal(image, (unsigned)ordinal);
        if (strcmp(pe_export_name(image, (unsigned)ordinal - 1), name) != 0 || by_name == NULL ||
            by_name != by_ordinal) {
            fprintf(stderr, "call_runner: %s: by name %p, by ordinal %d %p\n", name, by_name, ordinal, by_ordinal);
            exit(2);
        }
        dll_functions[ordinal - 1] = by_ordinal;
    }
    e.version = dll_version;
    e.caldata = dll_caldata;
    e.compute = dll_compute;
    e.getconfig = dll_getconfig;
    e.reset = dll_reset;
    e.setconfig = dll_setconfig;
    return e;
}
#else
static struct exports loaded_exports(const char *dll_path) {
    (void)dll_path;
    return linked_exports();
}
#endif

static void print_hex(const unsigned char *bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; i++) printf("%02x", bytes[i]);
}

static int untouched(const unsigned char *bytes, size_t from, size_t to) {
    size_t i;
    for (i = from; i < to; i++)
        if (bytes[i] != FILL) return 0;
    return 1;
}

static void print_guard(const unsigned char *bytes, size_t size) {
    if (!untouched(bytes, size, size + GUARD)) printf(" OVERRUN");
    printf("\n");
}

static void run_call(char **token, int count, long line_number, void *context) {
    const struct exports *e = (const struct exports *)context;
    static unsigned char input[MAX_BUFFER];
    unsigned char output[TAVRIX_RESULT_SIZE + GUARD];
    const char *call = token[0];
    int unit = 0;
    int rc;

    if (strcmp(call, "version") == 0) {
        memset(output, FILL, sizeof output);
        rc = e->version((char *)output);
        printf("version - -> %d ", rc);
        print_hex(output, 8);
        print_guard(output, 8);
        return;
    }
    if (count < 2) fail("missing unit index", line_number);
    unit = parse_unit(token[1], line_number);
    if (strcmp(call, "caldata") == 0 || strcmp(call, "setconfig") == 0 || strcmp(call, "compute") == 0) {
        if (count < 3) fail("missing hex buffer", line_number);
        parse_hex(token[2], input, line_number);
    }

    memset(output, FILL, sizeof output);
    if (strcmp(call, "caldata") == 0) {
        rc = e->caldata(unit, input);
        printf("caldata %d -> %d -\n", unit, rc);
    } else if (strcmp(call, "setconfig") == 0) {
        rc = e->setconfig(unit, input);
        printf("setconfig %d -> %d -\n", unit, rc);
    } else if (strcmp(call, "reset") == 0) {
        rc = e->reset(unit);
        printf("reset %d -> %d -\n", unit, rc);
    } else if (strcmp(call, "getconfig") == 0) {
        rc = e->getconfig(unit, output);
        printf("getconfig %d -> %d ", unit, rc);
        print_hex(output, TAVRIX_CONFIG_SIZE);
        print_guard(output, TAVRIX_CONFIG_SIZE);
    } else if (strcmp(call, "compute") == 0) {
        rc = e->compute(unit, input, output);
        printf("compute %d -> %d ", unit, rc);
        if (rc == 1 || !untouched(output, 0, TAVRIX_RESULT_SIZE))
            print_hex(output, TAVRIX_RESULT_SIZE);
        else
            printf("-");
        print_guard(output, TAVRIX_RESULT_SIZE);
    } else {
        fail("unknown call", line_number);
    }
}

int main(int argc, char **argv) {
    struct exports e = loaded_exports(argc > 1 ? argv[1] : NULL);
    return run_stream(run_call, &e);
}
