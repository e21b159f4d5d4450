// Every output of a live run, in any combination: the CSV rows (written in
// place and flushed row by row, so `tail -f` follows them), opentrack
// datagrams and the live page. The pose outputs follow one unit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_args.hpp"
#include "outputs/opentrack_output.hpp"
#include "outputs/web_view.hpp"
#include "session/library_session.hpp"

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
};

class output_set {
public:
    // Opens what the options name (the caller has made sure the CSV file is
    // none of its inputs). `pose_unit` is the unit whose pose goes to
    // opentrack and the page.
    bool open(const output_options& options, std::uint8_t output_mode, bool with_unit_column, int pose_unit,
              std::string& error);

    void publish(const session_result& result);
    void update_counts(int unit, const unit_counts& counts);
    // Flushes and closes; false with `error` when CSV rows were lost.
    bool close(std::string& error);

    const std::string& page_url() const;
    bool has_pose_outputs() const { return opentrack_ || web_; }
    std::uint64_t datagrams_sent() const { return opentrack_ ? opentrack_->sent() : 0; }

private:
    std::FILE* csv_ = nullptr;
    bool csv_owned_ = false;
    bool csv_failed_ = false;
    std::string csv_path_;
    std::uint8_t output_mode_ = 0;
    bool with_unit_column_ = false;
    int pose_unit_ = 0;
    std::unique_ptr<opentrack_output> opentrack_;
    std::unique_ptr<web_view> web_;
    web_frame frame_;
    bool have_pose_ = false;
    pose_degrees last_pose_;
    std::optional<pose_degrees> zero_;
};

}  // namespace tavrix::tool
