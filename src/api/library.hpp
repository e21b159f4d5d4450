// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A library instance: the four units, their status and the current unit, with
// the six operations the exports offer. Instances are independent; the
// exported functions work on one process-wide instance.
#pragma once

#include <cstdint>

#include "api/unit_records.hpp"
#include "output/smoothing.hpp"

namespace tavrix {

struct library_state {
    unit_state unit_table[MAX_UNITS];
    unit_status status_table[MAX_UNITS];
    std::int32_t current_unit;
    // Saves work only; see output_trig_memo.
    output_trig_memo output_memo_table[MAX_UNITS];
};

constexpr char VERSION_TEXT[] = "1.02";
constexpr int VERSION_SIZE = sizeof VERSION_TEXT;

// Each call refuses a unit index outside 0..3, and a null pointer where it
// takes a buffer, with 0, touching nothing: a request rejected, not a crash.
int library_version(char* buffer);
int library_caldata(library_state& lib, int unit, const void* cal_record);
int library_compute(library_state& lib, int unit, const void* raw, void* result);
int library_getconfig(library_state& lib, int unit, void* config);
int library_reset(library_state& lib, int unit);
int library_setconfig(library_state& lib, int unit, const void* config);

bool valid_unit(int unit);

}  // namespace tavrix
