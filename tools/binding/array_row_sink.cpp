// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "binding/array_row_sink.hpp"

#include <cmath>
#include <cstring>

#include "formats/result_fields.hpp"

namespace tavrix::tool {

namespace {

// The caller's fields need not be aligned: a packed structured array is not.
template <typename T>
void put(std::uint8_t* row, std::int64_t offset, T value) {
    // A negative offset means the caller's array has no such field, and the value is dropped.
    // memcpy writes safely at any alignment.
    if (offset >= 0) {
        std::memcpy(row + offset, &value, sizeof value);
    }
}

}  // namespace

// value_count_ matches the number of columns result_columns gives for this output mode.
array_row_sink::array_row_sink(const tavrix_replay_rows& rows, std::uint8_t output_mode)
    : rows_(rows), output_mode_(output_mode), value_count_(int(result_columns(output_mode).size())) {}

void array_row_sink::add(const session_result& row) {
    // Once capacity is reached, rows are dropped and only the flag records the loss. written_
    // stops growing, so no write goes past the caller's memory.
    if (written_ == rows_.capacity) {
        overflowed_ = true;
        return;
    }
    // Rows are `stride` bytes apart; the stride may exceed the fields' total size.
    std::uint8_t* out = static_cast<std::uint8_t*>(rows_.base) + written_ * rows_.stride;
    ++written_;
    const bool answered = row.answer == TAVRIX_OK;
    put(out, rows_.index_offset, std::int64_t(row.index));
    put(out, rows_.time_offset, row.time_s);
    put(out, rows_.answer_offset, std::int8_t(row.answer));
    if (rows_.values_offset >= 0) {
        for (int i = 0; i < value_count_; ++i) {
            // When a row has no answer, every value in it is NaN, the same cells the CSV leaves
            // empty.
            const double value = answered ? csv_value(row.result, i, output_mode_) : std::nan("");
            put(out, rows_.values_offset + std::int64_t(i * sizeof(double)), value);
        }
    }
    put(out, rows_.uncertainty_offset, csv_uncertainty(row));
}

}  // namespace tavrix::tool
