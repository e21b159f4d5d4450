// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The public header as a C++ host sees it: C linkage, no C++ types, usable
// from the oldest C++ it claims.
#include <cstddef>

#include "tavrixalg.h"

static_assert(sizeof(tavrix_unit_config) == TAVRIX_CONFIG_SIZE, "configuration block size");
static_assert(offsetof(tavrix_unit_config, alignment_angles) == 14, "alignment angles offset");

extern "C" {
typedef int(TAVRIXALG_CALL* compute_function)(int, const void*, void*);
}

int header_use();
int header_use() {
    compute_function compute = _tavrixalgorithm_compute;
    tavrix_unit_config config = {};
    config.output_mode = TAVRIX_OUTPUT_MATRIX;
    unsigned char raw[TAVRIX_RAW_RECORD_SIZE] = {};
    unsigned char result[TAVRIX_RESULT_SIZE];
    return _tavrixalgorithm_setconfig(1, &config) + compute(1, raw, result);
}
