/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* Stand-in for the Windows SDK's <math.h>: what examples/host.c uses. sin,
 * cos and fabs as msvcrt.dll exports them; lround, which the SDK takes from
 * the universal C runtime and msvcrt.dll lacks, here in the header (the
 * example rounds simulated volts with it, far from any halfway case). */
#ifndef TAVRIX_MSVC_HOST_MATH_H
#define TAVRIX_MSVC_HOST_MATH_H

__declspec(dllimport) double __cdecl sin(double x);
__declspec(dllimport) double __cdecl cos(double x);
__declspec(dllimport) double __cdecl fabs(double x);

static __inline long lround(double x) { return (long)(x < 0.0 ? x - 0.5 : x + 0.5); }

#endif
