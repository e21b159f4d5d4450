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
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrixalg.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#endif

#define FILL 0xAA
#define GUARD 64
#define MAX_LINE 4096
#define MAX_BUFFER 1024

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

static void fail(const char *what, long line_number) {
    if (line_number > 0)
        fprintf(stderr, "call_runner: line %ld: %s\n", line_number, what);
    else
        fprintf(stderr, "call_runner: %s\n", what);
    exit(2);
}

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

#if defined(_WIN32)
typedef void (*any_fn)(void);

/* The export table as hosts rely on it: name and ordinal of each entry. */
static const char *const EXPORT_NAMES[6] = {
    "_tavrixGetDllVersion",       "_tavrixalgorithm_caldata", "_tavrixalgorithm_compute",
    "_tavrixalgorithm_getconfig", "_tavrixalgorithm_reset",   "_tavrixalgorithm_setconfig",
};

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

static struct exports loaded_exports(void) {
    struct exports linked = linked_exports();
    struct exports e;
    HMODULE dll = LoadLibraryA("TavrixAlg.dll");
    if (dll == NULL) fail("LoadLibrary(TavrixAlg.dll) failed", 0);
    e.version = (version_fn)resolve(dll, 1, (any_fn)linked.version);
    e.caldata = (caldata_fn)resolve(dll, 2, (any_fn)linked.caldata);
    e.compute = (compute_fn)resolve(dll, 3, (any_fn)linked.compute);
    e.getconfig = (getconfig_fn)resolve(dll, 4, (any_fn)linked.getconfig);
    e.reset = (reset_fn)resolve(dll, 5, (any_fn)linked.reset);
    e.setconfig = (setconfig_fn)resolve(dll, 6, (any_fn)linked.setconfig);
    return e;
}
#else
static struct exports loaded_exports(void) { return linked_exports(); }
#endif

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

static void run_call(const struct exports *e, char **token, int count, long line_number) {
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

int main(void) {
    static char line[MAX_LINE];
    long line_number = 0;
    struct exports e;

#if defined(_WIN32)
    /* Identical bytes on every platform: no CR before each newline. */
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    e = loaded_exports();

    while (fgets(line, sizeof line, stdin) != NULL) {
        char *token[3];
        int count = 0;
        char *word;
        line_number++;
        if (strchr(line, '\n') == NULL && !feof(stdin)) fail("line too long", line_number);
        for (word = strtok(line, " \t\r\n"); word != NULL && count < 3; word = strtok(NULL, " \t\r\n"))
            token[count++] = word;
        if (count == 0 || token[0][0] == '#') continue;
        run_call(&e, token, count, line_number);
    }
    if (ferror(stdin)) fail("read error", 0);
    return fflush(stdout) == 0 ? 0 : 2;
}
