// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The CSV rows of replay and live: index,time_s,answer and the decoded result
// (angles in degrees, matrix elements or quaternion components; empty while
// answer is 0). Several units add a leading unit column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/result_fields.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

// What one raw record gave: a row of the CSV.
struct session_result {
    int unit = 0;
    std::size_t index = 0;        // records handed to this unit so far, from 0
    double time_s = 0;            // the unit's sample counter steps / 160
    int answer = 0;               // the library's answer: 1 with a result
    bool counter_moved = false;   // the record's counter differs from the record before it
    decoded_result result;        // valid when answer is 1
    double uncertainty_rad = -1;  // the Kalman estimator's 1-sigma error when answer is 1; -1 for the classic chain
};

// Value `i` of a result as its CSV column shows it: angles in degrees,
// matrix elements and quaternion components as they are.
double csv_value(const decoded_result& result, int i, std::uint8_t output_mode);
// The uncertainty_deg column's value; NaN where it is empty.
double csv_uncertainty(const session_result& row);

// `with_uncertainty` adds a last column, uncertainty_deg: the Kalman
// estimator's 1-sigma total error.
void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit, bool with_uncertainty = false);
void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit,
                   bool with_uncertainty = false);

// Where a replay's rows go: the tool's CSV, or the Python binding's arrays.
// Both see the same rows from the same loop, so they cannot drift apart.
class row_sink {
public:
    virtual ~row_sink() = default;
    // Once, before the first row.
    virtual void begin() = 0;
    virtual void add(const session_result& row) = 0;
    // Whether a row could not be taken (a reader gone, a full disk).
    virtual bool failed() const { return false; }
};

// replay's CSV of one unit.
class csv_row_sink final : public row_sink {
public:
    csv_row_sink(std::FILE* out, std::uint8_t output_mode, bool with_uncertainty)
        : out_(out), output_mode_(output_mode), with_uncertainty_(with_uncertainty) {}
    void begin() override { write_csv_header(out_, output_mode_, false, with_uncertainty_); }
    void add(const session_result& row) override { write_csv_row(out_, row, output_mode_, false, with_uncertainty_); }
    bool failed() const override { return std::ferror(out_) != 0; }

private:
    std::FILE* out_;
    std::uint8_t output_mode_;
    bool with_uncertainty_;
};

}  // namespace tavrix::tool
