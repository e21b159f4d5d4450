// The replay and truth CSV files read back as orientations, whatever form
// the replay wrote (angles, matrix or quaternion), one row at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/csv_table.hpp"
#include "geometry/pose.hpp"

namespace tavrix::tool {

// Limits of the numbers the files may hold: a time within about 30 years, an
// angle within a thousand turns, a rotation's elements with room for
// rounding; anything beyond is a broken file, not a recording.
constexpr number_range TIME_RANGE_S = {-1e9, 1e9};
constexpr number_range ANGLE_RANGE_DEG = {-360e3, 360e3};
constexpr number_range UNIT_RANGE = {-2, 2};

struct orientation_sample {
    long index = 0;     // position of the record in the stream
    double time_s = 0;  // as the file gives it
    bool has_result = true;
    geometry::pose angles;  // radians, library convention
    geometry::matrix3 matrix{};
    bool moving = false;  // truth only
};

enum class replay_form { angles, matrix, quaternion };

// index,time_s,answer and the decoded fields; rows with answer 0 have no
// result. Indexes must rise from row to row.
class replay_csv_reader {
public:
    bool open(const std::string& path, std::string& error);
    bool next(orientation_sample& out, std::string& error);
    double fraction_read() const { return csv_.fraction_read(); }

private:
    csv_reader csv_;
    std::vector<std::size_t> base_;    // index, time_s, answer
    std::vector<std::size_t> fields_;  // the result columns of `form_`
    replay_form form_ = replay_form::angles;
    std::optional<long> last_index_;
};

// index,time_s,azimuth_deg,elevation_deg,roll_deg,moving.
class truth_csv_reader {
public:
    bool open(const std::string& path, std::string& error);
    bool next(orientation_sample& out, std::string& error);
    double fraction_read() const { return csv_.fraction_read(); }

private:
    csv_reader csv_;
    std::vector<std::size_t> columns_;
    std::optional<long> last_index_;
};

// A truth row and the replay row of the same index, if there is one.
struct joined_row {
    orientation_sample truth;
    std::optional<orientation_sample> output;  // the replay row, with or without a result
};

// How the two files' indexes met.
struct join_counts {
    std::size_t replay_rows = 0;
    std::size_t truth_rows = 0;
    std::size_t matched = 0;               // indexes in both files
    std::optional<double> first_result_s;  // replay time of the first result
};

// The replay CSV (positionals[0]) and the truth CSV (positionals[1]) walked
// together by index, as eval and plot compare them; neither is held whole.
class joined_reader {
public:
    bool open(const std::string& replay_path, const std::string& truth_path, std::string& error);
    // The next truth row with its replay row; false at the end (error empty,
    // the rest of the replay file counted) or on a bad row (error set).
    bool next(joined_row& out, std::string& error);
    const join_counts& counts() const { return counts_; }
    double fraction_read() const { return truth_.fraction_read(); }

private:
    bool advance_replay(std::string& error);
    replay_csv_reader replay_;
    truth_csv_reader truth_;
    std::optional<orientation_sample> pending_;  // the next replay row not yet matched
    bool replay_done_ = false;
    join_counts counts_;
};

// Euler angles of a matrix, by the library's own conversion.
geometry::pose matrix_angles(const geometry::matrix3& m);

}  // namespace tavrix::tool
