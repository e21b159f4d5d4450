/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * The Windows DLLs' sin, cos, sincos, atan, atan2, asin and acos: glibc's
 * double-precision implementations (the code the 64-bit Linux builds call),
 * compiled into the DLL with SSE2 arithmetic. Without them the 32-bit DLL
 * would take sin, cos and atan2 from the MinGW runtime, which computes with
 * x87 instructions whose last bits differ from glibc's and depend on the
 * host's x87 precision setting, and asin, acos and atan from whatever
 * msvcrt.dll the host's Windows ships. With them a Windows host gets the
 * Linux builds' answers, independent of the Windows version and of the
 * host's x87 control word.
 *
 * The wrappers add what glibc's own wrappers do besides the value: errno
 * for arguments outside the domain.
 */
#include "glibc_internal.h"

double sin(double x) { return __sin(x); }

double cos(double x) { return __cos(x); }

void sincos(double x, double *sinx, double *cosx) { __sincos(x, sinx, cosx); }

double atan(double x) { return __atan(x); }

double atan2(double y, double x) {
    double z = __ieee754_atan2(y, x);
    if (z == 0.0 && y != 0.0 && isfinite(x)) errno = ERANGE;
    return z;
}

double asin(double x) {
    if (isgreater(fabs(x), 1.0)) errno = EDOM;
    return __ieee754_asin(x);
}

double acos(double x) {
    if (isgreater(fabs(x), 1.0)) errno = EDOM;
    return __ieee754_acos(x);
}
