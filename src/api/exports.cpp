// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The six C entry points: thin shims over one process-wide library instance,
// zero at load like the rest of static memory.
#include "api/library.hpp"
#include "tavrixalg.h"

namespace {
tavrix::library_state process_library{};
}

extern "C" {

TAVRIXALG_API int TAVRIXALG_CALL _tavrixGetDllVersion(char* buffer) { return tavrix::library_version(buffer); }

TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_caldata(int unit, const void* cal_record) {
    return tavrix::library_caldata(process_library, unit, cal_record);
}

TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_compute(int unit, const void* raw_record, void* result) {
    return tavrix::library_compute(process_library, unit, raw_record, result);
}

TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_getconfig(int unit, void* config) {
    return tavrix::library_getconfig(process_library, unit, config);
}

TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_reset(int unit) {
    return tavrix::library_reset(process_library, unit);
}

TAVRIXALG_API int TAVRIXALG_CALL _tavrixalgorithm_setconfig(int unit, const void* config) {
    return tavrix::library_setconfig(process_library, unit, config);
}
}
