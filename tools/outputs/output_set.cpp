#include "outputs/output_set.hpp"

#include <cerrno>
#include <cstring>

#include "formats/result_csv.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

namespace {

const std::string NO_URL;

}  // namespace

std::vector<option_info> output_option_info(const char* csv_help) {
    return {
        {"out", "FILE|-", csv_help},
        {"opentrack", "HOST[:PORT]", "send each result to opentrack's UDP input (port 4242 by default)"},
        {"invert", "yaw,pitch,roll", "flip the sign of these opentrack angles"},
        {"http", "[ADDR:]PORT", "serve the live page (on 127.0.0.1 unless ADDR is given; port 0 picks one)"},
    };
}

bool output_options_from_args(const parsed_args& args, std::uint8_t output_mode, output_options& options,
                              std::string& error) {
    if (args.has("out")) {
        options.csv_path = args.value_or("out", "");
        if (options.csv_path->empty()) {
            error = "--out needs a file name, or - for standard output";
            return false;
        }
    }
    if (args.has("opentrack")) {
        options.opentrack = args.value_or("opentrack", "");
    }
    if (args.has("invert")) {
        if (!options.opentrack) {
            error = "--invert applies to --opentrack, which is not given";
            return false;
        }
        if (!parse_inversions(args.value_or("invert", ""), options.inversions)) {
            error = "--invert takes yaw, pitch and roll separated by commas, not '" + args.value_or("invert", "") + "'";
            return false;
        }
    }
    if (args.has("http")) {
        options.http = args.value_or("http", "");
    }
    if ((options.opentrack || options.http) && output_mode != TAVRIX_OUTPUT_ANGLES) {
        error = "--opentrack and --http show angles: leave --output-mode at angles";
        return false;
    }
    return true;
}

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
        csv_path_ = *options.csv_path;
        if (csv_path_ == "-") {
            csv_ = stdout;
        } else {
            // In place, not through a temporary file: `tail -f` follows it.
            csv_ = std::fopen(csv_path_.c_str(), "w");
            if (csv_ == nullptr) {
                error = "cannot create '" + csv_path_ + "': " + std::strerror(errno);
                return false;
            }
            csv_owned_ = true;
        }
        write_csv_header(csv_, output_mode_, with_unit_column_);
        std::fflush(csv_);
    }
    return true;
}

void output_set::publish(const session_result& result) {
    if (csv_ != nullptr) {
        write_csv_row(csv_, result, output_mode_, with_unit_column_);
        if (std::fflush(csv_) != 0) {
            csv_failed_ = true;
        }
    }
    if (result.unit != pose_unit_ || result.answer != TAVRIX_OK || !has_pose_outputs()) {
        return;
    }
    const pose_degrees pose{radians_to_degrees(result.result.values[0]), radians_to_degrees(result.result.values[1]),
                            radians_to_degrees(result.result.values[2])};
    last_pose_ = pose;
    have_pose_ = true;
    if (web_ && web_->take_zero_request()) {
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
        web_->publish(frame_);
    }
}

void output_set::update_counts(int unit, const unit_counts& counts) {
    if (unit != pose_unit_) {
        return;
    }
    frame_.record_rate = counts.record_rate;
    frame_.records = counts.records;
    frame_.dropped_records = counts.dropped_records;
    frame_.skipped_bytes = counts.skipped_bytes;
    if (web_) {
        // "zero here" pressed while no results come still takes the last pose.
        if (have_pose_ && web_->take_zero_request()) {
            zero_ = last_pose_;
            frame_.pose = relative_to(last_pose_, *zero_);
            frame_.zeroed = true;
        }
        web_->publish(frame_);
    }
}

const std::string& output_set::page_url() const { return web_ ? web_->url() : NO_URL; }

bool output_set::close(std::string& error) {
    if (web_) {
        web_->stop();
    }
    if (csv_ == nullptr) {
        return true;
    }
    bool ok = !csv_failed_ && std::fflush(csv_) == 0 && std::ferror(csv_) == 0;
    if (csv_owned_) {
        ok = std::fclose(csv_) == 0 && ok;
    }
    csv_ = nullptr;
    if (!ok) {
        error = "cannot write '" + csv_path_ + "': rows were lost";
    }
    return ok;
}

}  // namespace tavrix::tool
