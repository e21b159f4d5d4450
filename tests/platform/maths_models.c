/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * maths_models: a preload library for measuring what the choice of the
 * Windows DLLs' maths means, on this machine's own x87 and SSE units. Loaded
 * into a program that runs the 64-bit Linux library (LD_PRELOAD), it takes
 * over the maths functions the library calls and answers them by one model,
 * while it counts the calls whose double result differs from the C library's:
 *
 *   TAVRIX_MATHS_MODEL=x87     sin and cos by fsincos and atan2 by fpatan,
 *                              rounded to double: the MinGW runtime's code
 *                              (asin, acos and atan stay the C library's)
 *   TAVRIX_MATHS_MODEL=builtin all six from the sources built into the DLLs,
 *                              compiled here without fused multiply-add
 *
 * At exit it prints the counts on stderr. Built by measure_windows_maths.sh.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

double __sin(double);
double __cos(double);
void __sincos(double, double *, double *);
double __atan(double);
double __ieee754_atan2(double, double);
double __ieee754_asin(double);
double __ieee754_acos(double);

enum { SINCOS, ATAN2, ASIN, ACOS, ATAN, FUNCTIONS };
static const char *const NAMES[FUNCTIONS] = {"sin/cos", "atan2", "asin", "acos", "atan"};
static unsigned long calls[FUNCTIONS], differ[FUNCTIONS];
static long long largest[FUNCTIONS]; /* ulps of the largest difference */

static long long ulps(double a, double b) {
    long long ia, ib, d;
    memcpy(&ia, &a, sizeof a);
    memcpy(&ib, &b, sizeof b);
    if (ia < 0) ia = LLONG_MIN - ia;
    if (ib < 0) ib = LLONG_MIN - ib;
    d = ia > ib ? ia - ib : ib - ia;
    return d;
}

static void note(int which, double ours, double libc) {
    if (memcmp(&ours, &libc, sizeof ours) != 0) {
        long long d = ulps(ours, libc);
        differ[which]++;
        if (d > largest[which]) largest[which] = d;
    }
}
static int model = -1; /* 0 x87, 1 builtin */

static int chosen(void) {
    if (model < 0) {
        const char *name = getenv("TAVRIX_MATHS_MODEL");
        model = name != NULL && strcmp(name, "builtin") == 0 ? 1 : 0;
    }
    return model;
}

static void *next(const char *name) {
    void *f = dlsym(RTLD_NEXT, name);
    if (f == NULL) {
        fprintf(stderr, "maths_models: no %s\n", name);
        exit(2);
    }
    return f;
}

static double count(int which, double ours, double libc) {
    calls[which]++;
    note(which, ours, libc);
    return ours;
}

__attribute__((destructor)) static void report(void) {
    int i;
    fprintf(stderr, "maths_models %s:", model == 1 ? "builtin" : "x87");
    for (i = 0; i < FUNCTIONS; i++) fprintf(stderr, " %s %lu/%lu (%lld)", NAMES[i], differ[i], calls[i], largest[i]);
    fprintf(stderr, " (calls differing from the C library/calls, largest difference in double ulps)\n");
}

void sincos(double x, double *s, double *c) {
    static void (*libc)(double, double *, double *);
    double ls, lc, ms, mc;
    if (libc == NULL) libc = (void (*)(double, double *, double *))next("sincos");
    libc(x, &ls, &lc);
    if (chosen() == 1) {
        __sincos(x, &ms, &mc);
    } else {
        long double st0, st1;
        __asm__("fsincos" : "=t"(st0), "=u"(st1) : "0"((long double)x));
        mc = (double)st0;
        ms = (double)st1;
    }
    calls[SINCOS]++;
    if (memcmp(&ms, &ls, sizeof ms) != 0 || memcmp(&mc, &lc, sizeof mc) != 0) {
        long long d = ulps(ms, ls) > ulps(mc, lc) ? ulps(ms, ls) : ulps(mc, lc);
        differ[SINCOS]++;
        if (d > largest[SINCOS]) largest[SINCOS] = d;
    }
    *s = ms;
    *c = mc;
}

double sin(double x) {
    double s, c;
    sincos(x, &s, &c);
    return s;
}
double cos(double x) {
    double s, c;
    sincos(x, &s, &c);
    return c;
}

double atan2(double y, double x) {
    static double (*libc)(double, double);
    double ours;
    if (libc == NULL) libc = (double (*)(double, double))next("atan2");
    if (chosen() == 1) {
        ours = __ieee754_atan2(y, x);
    } else {
        long double r;
        __asm__("fpatan" : "=t"(r) : "0"((long double)x), "u"((long double)y) : "st(1)");
        ours = (double)r;
    }
    return count(ATAN2, ours, libc(y, x));
}

#define ONE_ARGUMENT(name, which, builtin)                            \
  double name(double x) {                                             \
    static double (*libc)(double);                                    \
    if (libc == NULL) libc = (double (*)(double))next(#name);         \
    double theirs = libc(x);                                          \
    return count(which, chosen() == 1 ? builtin(x) : theirs, theirs); \
  }
ONE_ARGUMENT(asin, ASIN, __ieee754_asin)
ONE_ARGUMENT(acos, ACOS, __ieee754_acos)
ONE_ARGUMENT(atan, ATAN, __atan)
