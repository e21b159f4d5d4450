// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay's rows written into the caller's memory, field by field at the
// offsets it gives (a numpy structured array's own layout), with the values
// the CSV shows: angles in degrees, NaN where the CSV leaves a cell empty.
#pragma once

#include <cstdint>

#include "formats/result_csv.hpp"
#include "tavrix_replay.h"

namespace tavrix::tool {

class array_row_sink final : public row_sink {
public:
    array_row_sink(const tavrix_replay_rows& rows, std::uint8_t output_mode);
    void begin() override {}
    void add(const session_result& row) override;
    // More rows came than the memory holds (the file grew while read); the
    // rest were not written.
    bool overflowed() const { return overflowed_; }

private:
    tavrix_replay_rows rows_;
    std::uint8_t output_mode_;
    int value_count_;  // the output mode's columns, counted once rather than per row
    std::uint64_t written_ = 0;
    bool overflowed_ = false;
};

}  // namespace tavrix::tool
