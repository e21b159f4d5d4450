/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* What glibc's own build provides to its double-precision maths sources, for
 * compiling them outside glibc (see ../windows_maths.cmake). Rounding and
 * exception-flag handling reduce to nothing: the callers run in the default
 * round-to-nearest mode, and only the values matter here. */
#ifndef TAVRIX_GLIBC_INTERNAL_H
#define TAVRIX_GLIBC_INTERNAL_H

#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>

#undef BIG_ENDI
#define LITTLE_ENDI 1
#define HIGH_HALF 1
#define LOW_HALF 0

#define attribute_hidden
#ifndef __always_inline
#  define __always_inline __inline __attribute__((__always_inline__))
#endif
#define SECTION
#ifndef __glibc_likely
#  define __glibc_likely(c) __builtin_expect((c), 1)
#  define __glibc_unlikely(c) __builtin_expect((c), 0)
#endif
#define __set_errno(e) (errno = (e))

#define SET_RESTORE_ROUND(mode) ((void)0)
#define SET_RESTORE_ROUND_53BIT(mode) ((void)0)
#define SET_RESTORE_ROUND_NOEX(mode) ((void)0)

#define math_opt_barrier(x) \
  ({                        \
__typeof(x) __x = (x);      \
__asm__("" : "+m"(__x));    \
__x;                        \
  })
#define math_force_eval(x)             \
  ({                                   \
__typeof(x) __x = (x);                 \
__asm__ __volatile__("" : : "m"(__x)); \
  })
#define math_narrow_eval(x) (x)
#define math_check_force_underflow(x) ((void)0)
#define math_check_force_underflow_nonneg(x) ((void)0)

#define libm_alias_double(from, to)
#define libm_alias_finite(from, to)

/* Entry points under their internal names; windows_maths.c gives them the standard ones. */
double __sin(double x);
double __cos(double x);
void __sincos(double x, double *sinx, double *cosx);
double __atan(double x);
double __ieee754_atan2(double y, double x);
double __ieee754_asin(double x);
double __ieee754_acos(double x);
int __branred(double x, double *a, double *aa);

#endif
