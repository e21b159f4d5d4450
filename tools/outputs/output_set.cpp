// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/output_set.hpp"
#include "outputs/page_server.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/net_address.hpp"
#include "formats/result_csv.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

namespace {

// A string with static lifetime, so page_url() can return a reference even when there is no page.
const std::string NO_URL;

}  // namespace

std::vector<option_info> output_option_info(const char* csv_help) {
    return {
        {"out", "FILE|-", csv_help},
        {"opentrack", "HOST[:PORT]", "send each result to opentrack's UDP input (port 4242 by default)"},
        {"invert", "yaw,pitch,roll", "flip these opentrack angles, for a unit not worn x forward, z up"},
        {"http", "[ADDR:]PORT", "serve the live page (on 127.0.0.1 unless ADDR is given; port 0 picks one)"},
    };
}

bool output_options_from_args(const parsed_args& args, std::uint8_t output_mode, output_options& options,
                              std::string& error) {
    if (args.has("out")) {
        options.csv_path = args.value_or("out", "");
        // An empty value, as in `--out=`, is refused here rather than taken as a file name.
        if (options.csv_path->empty()) {
            error = "--out needs a file name, or - for standard output";
            return false;
        }
    }
    if (args.has("opentrack")) {
        options.opentrack = args.value_or("opentrack", "");
        std::string host;
        int port = 0;
        // The address is checked here, before any output opens, so a bad one is reported at once;
        // the host and port found are discarded.
        if (!split_host_port(*options.opentrack, OPENTRACK_DEFAULT_PORT, false, host, port)) {
            error = "--opentrack takes HOST[:PORT] with a port of 1 to 65535, not '" + *options.opentrack + "'";
            return false;
        }
    }
    if (args.has("invert")) {
        // --invert is read after --opentrack, so it is refused whenever --opentrack is absent.
        if (!options.opentrack) {
            error = "--invert applies to --opentrack, which is not given";
            return false;
        }
        if (!parse_inversions(args.value_or("invert", ""), options.inversions)) {
            error = "--invert takes yaw, pitch and roll separated by commas, not '" + args.value_or("invert", "") + "'";
            return false;
        }
    }
    if (std::string where; args.has("http")) {
        if (!read_http_option(args, where, error)) {
            return false;
        }
        options.http = where;
    }
    // Both pose outputs take the first three result values as angles in radians, so they need the
    // angles mode.
    if ((options.opentrack || options.http) && output_mode != TAVRIX_OUTPUT_ANGLES) {
        error = "--opentrack and --http show angles: leave --output-mode at angles";
        return false;
    }
    return true;
}

// Opens opentrack, then the page, then the CSV, and returns false at the first failure. Outputs
// opened before the failure stay held by their members until the set is destroyed.
bool output_set::open(const output_options& options, std::uint8_t output_mode, bool with_unit_column, int pose_unit,
                      std::string& error) {
    output_mode_ = output_mode;
    with_unit_column_ = with_unit_column;
    pose_unit_ = pose_unit;
    frame_.unit = pose_unit;
    if (options.opentrack) {
        opentrack_ = std::make_unique<opentrack_output>();
        if (!opentrack_->open(*options.opentrack, options.inversions, error)) {
            return false;
        }
    }
    if (options.http) {
        web_ = std::make_unique<web_view>();
        if (!web_->start(*options.http, error)) {
            return false;
        }
    }
    if (options.csv_path) {
        // Rows are formatted into a buffer of their own, then queued whole.
        std::string why;
        // The row buffer is needed only for the CSV, so it is set up only when a CSV path is
        // given.
        if (!row_text_.open(why)) {
            error = "cannot set up the CSV rows: " + why;
            return false;
        }
        csv_ = std::make_unique<csv_stream>();
        if (!csv_->start(*options.csv_path, error)) {
            return false;
        }
    }
    return true;
}

output_set::~output_set() = default;

void output_set::write_csv(const session_result& result) {
    std::FILE* row = row_text_.start();
    // The header goes into the same buffer ahead of the first row, so both are queued in one
    // write.
    if (!csv_header_written_) {
        write_csv_header(row, output_mode_, with_unit_column_);
        csv_header_written_ = true;
    }
    write_csv_row(row, result, output_mode_, with_unit_column_);
    std::size_t size = 0;
    const char* text = row_text_.text(size);
    // An empty buffer is never queued.
    if (size > 0) {
        csv_->write(text, size);
    }
}

void output_set::publish(const session_result& result) {
    if (csv_) {
        write_csv(result);
    }
    // The CSV gets every result of every unit, failed ones included; the pose outputs get only the
    // pose unit's successful results.
    if (result.unit != pose_unit_ || result.answer != TAVRIX_OK || !has_pose_outputs()) {
        return;
    }
    const pose_degrees pose{radians_to_degrees(result.result.values[0]), radians_to_degrees(result.result.values[1]),
                            radians_to_degrees(result.result.values[2])};
    last_pose_ = pose;
    have_pose_ = true;
    // Undo is taken before zero, so if both were asked since the last pose, the new zero wins.
    take_unzero_request();
    // The zero request is consumed even when the pose has a non-finite angle; in that case no zero
    // is set.
    if (take_zero_request() && std::isfinite(pose.azimuth) && std::isfinite(pose.elevation) &&
        std::isfinite(pose.roll)) {
        zero_ = pose;
    }
    const pose_degrees shown = zero_ ? relative_to(pose, *zero_) : pose;
    if (opentrack_) {
        opentrack_->send(shown);
    }
    if (web_) {
        frame_.time_s = result.time_s;
        frame_.pose = shown;
        frame_.zeroed = zero_.has_value();
        // This is called after the send, so the page's count already includes this datagram.
        note_opentrack_delivery();
        web_->publish(frame_);
    }
}

void output_set::take_unzero_request() {
    if (web_ && web_->take_unzero_request() && zero_) {
        zero_.reset();
        frame_.zeroed = false;
        // With the zero undone, the page shows the last raw pose until the next result.
        if (have_pose_) {
            frame_.pose = last_pose_;
        }
    }
}

// The state is chosen in order: failing, then "no pose yet", then waiting, then sending. For
// example, an idle_s of 3.4 with 120 sent gives "no pose to send for 3 s; 120 poses sent to
// HOST:PORT". An idle_s of -1, before the first record, never counts as waiting.
void output_set::note_opentrack_delivery() {
    opentrack_delivery& o = frame_.opentrack;
    if (!opentrack_) {
        o.on = false;
        return;
    }
    o.on = true;
    o.to = opentrack_->where();
    o.sent = opentrack_->sent();
    o.detail = opentrack_->last_error();
    if (!o.detail.empty()) {
        o.state = "failing";
    } else if (o.sent == 0) {
        o.state = "no pose yet";
    } else if (frame_.idle_s >= 1) {
        // Delivered until the records stopped: opentrack holds the last pose.
        char text[48];
        std::snprintf(text, sizeof text, "no pose to send for %.0f s; ", frame_.idle_s);
        o.state = "waiting";
        o.detail = text + std::to_string(o.sent) + " poses sent to " + o.to;
    } else {
        o.state = "sending";
        o.detail = std::to_string(o.sent) + " poses sent to " + o.to;
    }
    // The angles shown are the ones sent, in opentrack's signs.
    o.angles = opentrack_angles_of(frame_.pose, opentrack_->signs());
}

bool output_set::take_zero_request() {
    // The page's request is taken first and always, so it is cleared even when a request from
    // outside is already pending.
    const bool from_page = web_ && web_->take_zero_request();
    const bool asked = zero_requested_ || from_page;
    zero_requested_ = false;
    return asked;
}

void output_set::update_counts(int unit, const unit_counts& counts) {
    // Counts of units other than the pose unit are ignored, since the page follows that unit
    // alone.
    if (unit != pose_unit_) {
        return;
    }
    frame_.record_rate = counts.record_rate;
    frame_.records = counts.records;
    frame_.dropped_records = counts.dropped_records;
    frame_.skipped_bytes = counts.skipped_bytes;
    frame_.idle_s = counts.idle_s;
    frame_.source = counts.source;
    // While the line is not delivering, the page's source line says why: the
    // status line's advice about it would only repeat it.
    frame_.hint = counts.source.state.empty() || counts.source.state == "open" ? counts.hint : "";
    // The page shows opentrack's delivery on a line of its own.
    if (const std::string trouble_now = trouble_text(false); !trouble_now.empty()) {
        frame_.hint += (frame_.hint.empty() ? "" : "; ") + trouble_now;
    }
    if (web_) {
        // "zero here" and its undo pressed while no results come still take the last pose.
        take_unzero_request();
        // Zeroing at the last pose makes that pose the origin, so the page shows it relative to
        // itself until new results come.
        if (have_pose_ && take_zero_request()) {
            zero_ = last_pose_;
            frame_.pose = relative_to(last_pose_, *zero_);
            frame_.zeroed = true;
        }
        note_opentrack_delivery();
        web_->publish(frame_);
    }
}

const std::string& output_set::page_url() const { return web_ ? web_->url() : NO_URL; }

// The page stops first. Opentrack is left open here. Resetting csv_ makes a second close return
// true.
bool output_set::close(std::string& error) {
    if (web_) {
        web_->stop();
    }
    if (!csv_) {
        return true;
    }
    // A reader that stopped reading gets two seconds to take the last rows.
    const bool ok = csv_->close(2000, error);
    csv_.reset();
    return ok;
}

std::string output_set::trouble() const { return trouble_text(true); }

// Joins each trouble with "; ": the CSV's first, then opentrack's send error when asked for, then
// the count of non-finite poses.
std::string output_set::trouble_text(bool with_delivery) const {
    std::string text = csv_ ? csv_->trouble() : "";
    if (with_delivery && opentrack_ && !opentrack_->last_error().empty()) {
        text += (text.empty() ? "" : "; ") + std::string("opentrack: ") + opentrack_->last_error();
    }
    if (opentrack_ && opentrack_->not_finite() > 0) {
        text += (text.empty() ? "" : "; ") + std::to_string(opentrack_->not_finite()) +
                " non-finite poses not sent to opentrack";
    }
    return text;
}

// True only when a CSV exists, its reader has gone, and neither pose output is open.
bool output_set::nothing_left() const { return csv_ && csv_->reader_gone() && !opentrack_ && !web_; }

}  // namespace tavrix::tool
