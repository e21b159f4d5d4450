// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Every output of a live run, in any combination: the CSV rows (written in
// place row by row on a thread of their own, so `tail -f` follows them and a
// stalled reader holds up nothing else), opentrack datagrams and the live
// page. The pose outputs follow one unit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_args.hpp"
#include "formats/result_csv.hpp"
#include "outputs/csv_stream.hpp"
#include "outputs/opentrack_output.hpp"
#include "outputs/source_state.hpp"
#include "outputs/web_view.hpp"
#include "platform/scratch_text.hpp"

namespace tavrix::tool {

struct output_options {
    std::optional<std::string> csv_path;  // "-" for standard output
    std::optional<std::string> opentrack;
    opentrack_signs inversions;
    std::optional<std::string> http;
};

// The options for the usage text; `csv_help` says what --out writes.
std::vector<option_info> output_option_info(const char* csv_help);

// Reads the output options; false with `error` on a bad value, or when a
// pose output (opentrack, the page) is asked of a run not in angles.
bool output_options_from_args(const parsed_args& args, std::uint8_t output_mode, output_options& options,
                              std::string& error);

// The counts a unit's framing and clock have reached, for the page.
struct unit_counts {
    double record_rate = 0;
    std::uint64_t records = 0;
    std::uint64_t dropped_records = 0;
    std::uint64_t skipped_bytes = 0;
    double idle_s = -1;   // seconds since the last record; -1 before the first
    std::string hint;     // advice for the status line and the page, or empty
    source_state source;  // the line the bytes come on, for the page
};

class output_set {
public:
    output_set() = default;
    output_set(const output_set&) = delete;
    output_set& operator=(const output_set&) = delete;
    ~output_set();

    // Opens what the options name (the caller has made sure the CSV file is
    // none of its inputs). `pose_unit` is the unit whose pose goes to
    // opentrack and the page.
    bool open(const output_options& options, std::uint8_t output_mode, bool with_unit_column, int pose_unit,
              std::string& error);

    void publish(const session_result& result);
    void update_counts(int unit, const unit_counts& counts);
    // "zero here" from outside the page: taken at the next pose.
    void request_zero() { zero_requested_ = true; }
    // Flushes and closes; false with `error` when CSV rows were lost.
    bool close(std::string& error);
    // What goes wrong with an output now (a full disk, opentrack
    // unreachable), for the status line and the page; empty while all is well.
    std::string trouble() const;
    // True when the only output was the CSV and its reader has gone.
    bool nothing_left() const;

    const std::string& page_url() const;
    bool has_pose_outputs() const { return opentrack_ || web_; }
    std::uint64_t datagrams_sent() const { return opentrack_ ? opentrack_->sent() : 0; }

private:
    bool take_zero_request();
    // trouble(), with or without opentrack's delivery.
    std::string trouble_text(bool with_delivery) const;
    // Undoes "zero here" when the page asked to.
    void take_unzero_request();
    // What opentrack got and whether it is fed, for the page.
    void note_opentrack_delivery();

    void write_csv(const session_result& result);

    std::unique_ptr<csv_stream> csv_;
    platform::scratch_text row_text_;  // formats one row before it is queued whole
    bool csv_header_written_ = false;
    std::uint8_t output_mode_ = 0;
    bool with_unit_column_ = false;
    int pose_unit_ = 0;
    std::unique_ptr<opentrack_output> opentrack_;
    std::unique_ptr<web_view> web_;
    web_frame frame_;
    bool have_pose_ = false;
    pose_degrees last_pose_;
    std::optional<pose_degrees> zero_;
    bool zero_requested_ = false;
};

}  // namespace tavrix::tool
