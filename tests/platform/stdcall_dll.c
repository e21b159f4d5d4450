/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * A wrong build of TavrixAlg.dll for the 32-bit DLL runner's own test: the
 * same six names at the same ordinals, the same answers, but every function
 * __stdcall (it removes its own arguments: `ret $4`, `ret $8`, `ret $0xc`).
 * A host compiled against tavrixalg.h calls cdecl and would run on with its
 * stack pointer off after every call; the runner must refuse this DLL.
 */
#include "tavrixalg.h"

#define STDCALL __attribute__((stdcall))

int STDCALL stdcall_version(char *buffer) { return _tavrixGetDllVersion(buffer); }
int STDCALL stdcall_caldata(int unit, const void *record) { return _tavrixalgorithm_caldata(unit, record); }
int STDCALL stdcall_compute(int unit, const void *record, void *result) {
    return _tavrixalgorithm_compute(unit, record, result);
}
int STDCALL stdcall_getconfig(int unit, void *config) { return _tavrixalgorithm_getconfig(unit, config); }
int STDCALL stdcall_reset(int unit) { return _tavrixalgorithm_reset(unit); }
int STDCALL stdcall_setconfig(int unit, const void *config) { return _tavrixalgorithm_setconfig(unit, config); }
