// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/orientation_csv.hpp"

#include <climits>

#include "exact_maths/euler.hpp"
#include "formats/result_fields.hpp"

namespace tavrix::tool {

namespace {

// Reads the replay and truth CSV files back as orientation samples and walks the two together by
// index. Each reader's open finds the columns it needs by name. Its next then checks the row's
// index order, time and flag, and turns angles, matrix or quaternion values into both a pose and a
// matrix. joined_reader keeps one replay row pending ahead of the truth file, skipping replay rows
// with lower indexes and pairing the one with an equal index, and keeps join counts as it goes.
// open must succeed before next is used, since next indexes the column vectors open fills.
struct form_columns {
    replay_form form;
    std::vector<std::string> names;
    number_range range;
};

// Searched in order by replay_csv_reader::open, so a file holding both angle and matrix columns is
// read as angles; angle columns are checked against ANGLE_RANGE_DEG, matrix and quaternion columns
// against UNIT_RANGE.
const form_columns FORMS[] = {
    {replay_form::angles, {"azimuth_deg", "elevation_deg", "roll_deg"}, ANGLE_RANGE_DEG},
    {replay_form::matrix, {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"}, UNIT_RANGE},
    {replay_form::quaternion, {"q0", "q1", "q2", "q3"}, UNIT_RANGE},
};

// Falls back to the first entry for a form not listed; every replay_form enumerator is in FORMS,
// so the fallback is not reached for them.
const form_columns& form_of(replay_form form) {
    for (const form_columns& f : FORMS) {
        if (f.form == form) {
            return f;
        }
    }
    return FORMS[0];
}

// Indexes of all the named columns, or false with `missing` set.
bool find_columns(const csv_reader& csv, const std::vector<std::string>& names, std::vector<std::size_t>& out,
                  std::string& missing) {
    // Cleared first because open reuses one vector across candidate forms, so a partly matched
    // form leaves no indexes behind.
    out.clear();
    for (const std::string& name : names) {
        const auto column = csv.column(name);
        if (!column) {
            missing = name;
            return false;
        }
        out.push_back(*column);
    }
    return true;
}

// Expects three degree values in azimuth, elevation, roll order, the order both the angle columns
// of FORMS and the truth columns give them.
geometry::pose degrees_pose(const double* degrees) {
    return {degrees_to_radians(degrees[0]), degrees_to_radians(degrees[1]), degrees_to_radians(degrees[2])};
}

// Fills both representations of the sample: angles give a pose and then its matrix, while matrix
// and quaternion values build the matrix first and take the angles from it.
void set_orientation(replay_form form, const double* values, orientation_sample& sample) {
    switch (form) {
        case replay_form::angles:
            sample.angles = degrees_pose(values);
            sample.matrix = geometry::pose_matrix(sample.angles);
            // Returns instead of breaking so the given degrees are kept rather than recomputed
            // from the matrix.
            return;
        case replay_form::matrix:
            // Copies the nine values in m00..m22 column order into matrix indexes 0..8.
            for (int i = 0; i < 9; ++i) {
                sample.matrix[i] = values[i];
            }
            break;
        case replay_form::quaternion:
            sample.matrix = geometry::quaternion_matrix(values[0], values[1], values[2], values[3]);
            break;
    }
    sample.angles = matrix_angles(sample.matrix);
}

// Stops at the first field that fails, leaving the error from csv_reader::number; values needs
// room for columns.size() entries.
bool read_values(const csv_reader& csv, const std::vector<std::size_t>& columns, number_range range, double* values,
                 std::string& error) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!csv.number(columns[i], range, values[i], error)) {
            return false;
        }
    }
    return true;
}

// The index of a row: 0 or more, and above the previous row's.
bool read_index(const csv_reader& csv, std::size_t column, std::optional<long>& last, long& out, std::string& error) {
    // LONG_MAX as the upper bound lets integer accept any non-negative long; the order is checked
    // separately below.
    if (!csv.integer(column, 0, LONG_MAX, out, error)) {
        return false;
    }
    // Strictly rising: a repeated index is refused too, e.g. 5 after 5. On the first row last is
    // empty and any index passes.
    if (last && out <= *last) {
        error = csv.where(column) + ": index " + std::to_string(out) + " after " + std::to_string(*last) +
                "; rows must come in rising index order";
        return false;
    }
    // last moves only on success, so each row is compared with the last accepted index.
    last = out;
    return true;
}

}  // namespace

// Narrows the double matrix to float elements for mat3_to_euler, so the angles come back with
// float precision.
geometry::pose matrix_angles(const geometry::matrix3& m) {
    mat3 single{};
    for (int i = 0; i < 9; ++i) {
        single[i] = static_cast<float>(m[i]);
    }
    float azimuth = 0, elevation = 0, roll = 0;
    mat3_to_euler(single, azimuth, elevation, roll);
    return {azimuth, elevation, roll};
}

// Needs the three base columns, then every column of one form; base_ keeps index, time_s, answer
// in that order, which next relies on through base_[0..2].
bool replay_csv_reader::open(const std::string& path, std::string& error) {
    if (!csv_.open(path, error)) {
        return false;
    }
    std::string missing;
    if (!find_columns(csv_, {"index", "time_s", "answer"}, base_, missing)) {
        error = input_name(path) + " is not a replay CSV: no column " + missing;
        return false;
    }
    for (const form_columns& candidate : FORMS) {
        if (find_columns(csv_, candidate.names, fields_, missing)) {
            form_ = candidate.form;
            return true;
        }
    }
    error = input_name(path) + " has neither angle, matrix nor quaternion columns";
    return false;
}

// The sample is reset so values from the caller's previous row do not leak; a row with answer 0
// keeps the default angles and matrix.
bool replay_csv_reader::next(orientation_sample& sample, std::string& error) {
    if (!csv_.next(error)) {
        return false;
    }
    sample = orientation_sample{};
    long answer = 0;
    // answer must be 0 or 1; any other value is an error, not a missing result.
    if (!read_index(csv_, base_[0], last_index_, sample.index, error) ||
        !csv_.number(base_[1], TIME_RANGE_S, sample.time_s, error) || !csv_.integer(base_[2], 0, 1, answer, error)) {
        return false;
    }
    sample.has_result = answer == 1;
    if (sample.has_result) {
        double values[MAX_RESULT_VALUES] = {};
        // The range is the form's own: degrees within ANGLE_RANGE_DEG for angles, UNIT_RANGE for
        // matrix and quaternion elements.
        if (!read_values(csv_, fields_, form_of(form_).range, values, error)) {
            return false;
        }
        set_orientation(form_, values, sample);
    }
    return true;
}

// columns_ keeps the six indexes in the listed order, which next reads by position, columns_[0] to
// columns_[5].
bool truth_csv_reader::open(const std::string& path, std::string& error) {
    if (!csv_.open(path, error)) {
        return false;
    }
    std::string missing;
    if (!find_columns(csv_, {"index", "time_s", "azimuth_deg", "elevation_deg", "roll_deg", "moving"}, columns_,
                      missing)) {
        error = input_name(path) + " is not a truth CSV: no column " + missing;
        return false;
    }
    return true;
}

bool truth_csv_reader::next(orientation_sample& sample, std::string& error) {
    if (!csv_.next(error)) {
        return false;
    }
    sample = orientation_sample{};
    double degrees[3] = {};
    long moving = 0;
    if (!read_index(csv_, columns_[0], last_index_, sample.index, error) ||
        !csv_.number(columns_[1], TIME_RANGE_S, sample.time_s, error) ||
        !read_values(csv_, {columns_[2], columns_[3], columns_[4]}, ANGLE_RANGE_DEG, degrees, error) ||
        !csv_.integer(columns_[5], 0, 1, moving, error)) {
        return false;
    }
    // Truth angles are always in degrees, so the pose comes straight from them and the matrix from
    // the pose.
    sample.angles = degrees_pose(degrees);
    sample.matrix = geometry::pose_matrix(sample.angles);
    sample.moving = moving != 0;
    return true;
}

// Order matters: the replay header, then the truth header, then the first replay row loaded into
// pending_ so that next can compare indexes at once; the first failure's error is returned.
bool joined_reader::open(const std::string& replay_path, const std::string& truth_path, std::string& error) {
    return replay_.open(replay_path, error) && truth_.open(truth_path, error) && advance_replay(error);
}

// Reads the next replay row into `pending_`.
bool joined_reader::advance_replay(std::string& error) {
    // Cleared first so that once the replay file is done pending_ stays empty, which ends the
    // loops in next.
    pending_.reset();
    if (replay_done_) {
        return true;
    }
    orientation_sample row;
    if (!replay_.next(row, error)) {
        replay_done_ = true;
        // At the end of the file this returns true; on a bad row it returns false with the error.
        // Both set replay_done_, so later calls leave pending_ empty.
        return error.empty();
    }
    ++counts_.replay_rows;
    // Time of the first replay row with a result in file order, whether or not that row matches a
    // truth index.
    if (row.has_result && !counts_.first_result_s) {
        counts_.first_result_s = row.time_s;
    }
    pending_ = row;
    return true;
}

// Each call takes one truth row. Replay rows with lower indexes are passed over, an equal one
// becomes the output, a higher one stays pending. Example: replay 1,3,4 and truth 2,3 give truth 2
// with no output (1 skipped, 3 pending), then truth 3 with replay 3, leaving 4 pending.
bool joined_reader::next(joined_row& out, std::string& error) {
    if (!truth_.next(out.truth, error)) {
        if (!error.empty()) {
            return false;
        }
        // The replay rows past the truth's last count all the same.
        while (pending_ && advance_replay(error)) {
        }
        // An empty error marks the normal end; if the drain met a bad replay row, error is set
        // instead.
        return false;
    }
    ++counts_.truth_rows;
    // Replay rows the truth file lacks are skipped here but still counted in replay_rows by
    // advance_replay.
    while (pending_ && pending_->index < out.truth.index) {
        if (!advance_replay(error)) {
            return false;
        }
    }
    // Reset so an output from the previous call is not carried into this row.
    out.output.reset();
    if (pending_ && pending_->index == out.truth.index) {
        out.output = pending_;
        ++counts_.matched;
        // Moving past a matched row pairs each replay row with at most one truth row, as indexes
        // rise strictly in both files.
        if (!advance_replay(error)) {
            return false;
        }
    }
    return true;
}

}  // namespace tavrix::tool
