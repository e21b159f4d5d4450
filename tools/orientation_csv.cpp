/*
 * Reads replay and truth CSV files back into orientation samples for eval and plot to compare. A
 * replay file needs index, time_s and answer columns plus one full set of orientation columns. The
 * sets are tried as angles, then matrix, then quaternion, and the first complete set wins. Each
 * form is turned into both a matrix and Euler angles, so every sample can be compared the same
 * way. Truth files always give degrees, which become radians and a matrix. A missing column or an
 * unreadable cell stops the read with an error that names it.
 */
#include "orientation_csv.hpp"

#include <array>

#include "csv_table.hpp"
#include "result_fields.hpp"
#include "rotmath/euler.hpp"

namespace tavrix::tool {

namespace {

enum class replay_form { angles, matrix, quaternion };

struct form_columns {
    replay_form form;
    std::vector<std::string> names;
};

// The column sets in the order they are tried, each with as many names as set_orientation reads
// values for its form.
const form_columns FORMS[] = {
    {replay_form::angles, {"azimuth_deg", "elevation_deg", "roll_deg"}},
    {replay_form::matrix, {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"}},
    {replay_form::quaternion, {"q0", "q1", "q2", "q3"}},
};

// Indexes of all the named columns, or false with `missing` set.
bool find_columns(const csv_table& table, const std::vector<std::string>& names, std::vector<std::size_t>& out,
                  std::string& missing) {
    // Cleared first, so indexes gathered by an earlier set that failed do not carry over.
    out.clear();
    for (const std::string& name : names) {
        const auto column = table.column(name);
        if (!column) {
            missing = name;
            return false;
        }
        out.push_back(*column);
    }
    return true;
}

sim::pose degrees_pose(const double* degrees) {
    return {degrees_to_radians(degrees[0]), degrees_to_radians(degrees[1]), degrees_to_radians(degrees[2])};
}

void set_orientation(replay_form form, const double* values, orientation_sample& sample) {
    switch (form) {
        // Given angles are kept as they are and the matrix is derived from them; the return skips
        // the re-derivation of angles below.
        case replay_form::angles:
            sample.angles = degrees_pose(values);
            sample.matrix = sim::pose_matrix(sample.angles);
            return;
        case replay_form::matrix:
            for (int i = 0; i < 9; ++i) {
                sample.matrix[i] = values[i];
            }
            break;
        case replay_form::quaternion:
            sample.matrix = quaternion_matrix(values[0], values[1], values[2], values[3]);
            break;
    }
    // The matrix and quaternion forms get their angles back from the matrix, by the library's
    // single-precision conversion.
    sample.angles = matrix_angles(sample.matrix);
}

bool read_values(const csv_row_reader& row, const std::vector<std::size_t>& columns, double* values,
                 std::string& error) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!row.number(columns[i], values[i], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The entries scale with the squared norm, so only a unit quaternion gives a rotation. Azimuth 90°
// is (0.7071, 0, 0, -0.7071), which gives m00 = 0, m01 = 1, m10 = -1, m11 = 0 and m22 = 1.
sim::matrix3 quaternion_matrix(double q0, double q1, double q2, double q3) {
    return {
        q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3,
        2 * (q1 * q2 - q0 * q3),
        2 * (q1 * q3 + q0 * q2),
        2 * (q1 * q2 + q0 * q3),
        q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3,
        2 * (q2 * q3 - q0 * q1),
        2 * (q1 * q3 - q0 * q2),
        2 * (q2 * q3 + q0 * q1),
        q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3,
    };
}

sim::pose matrix_angles(const sim::matrix3& m) {
    // The matrix is narrowed to float for mat3_to_euler, so the angles come back with single
    // precision even from double input.
    mat3 single{};
    for (int i = 0; i < 9; ++i) {
        single[i] = static_cast<float>(m[i]);
    }
    float azimuth = 0, elevation = 0, roll = 0;
    mat3_to_euler(single, azimuth, elevation, roll);
    return {azimuth, elevation, roll};
}

bool read_replay_csv(const std::string& path, std::vector<orientation_sample>& out, std::string& error) {
    csv_table table;
    if (!read_csv(path, table, error)) {
        return false;
    }
    std::vector<std::size_t> base;
    std::string missing;
    if (!find_columns(table, {"index", "time_s", "answer"}, base, missing)) {
        error = "'" + path + "' is not a replay CSV: no column " + missing;
        return false;
    }
    const form_columns* form = nullptr;
    std::vector<std::size_t> fields;
    for (const form_columns& candidate : FORMS) {
        if (find_columns(table, candidate.names, fields, missing)) {
            form = &candidate;
            break;
        }
    }
    if (form == nullptr) {
        error = "'" + path + "' has neither angle, matrix nor quaternion columns";
        return false;
    }
    out.clear();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const csv_row_reader row(table, r);
        orientation_sample sample;
        long answer = 0;
        if (!row.integer(base[0], sample.index, error) || !row.number(base[1], sample.time_s, error) ||
            !row.integer(base[2], answer, error)) {
            return false;
        }
        // Only answer 1 carries a result; any other value leaves the default angles and an
        // all-zero matrix, and its orientation cells are not read.
        sample.has_result = answer == 1;
        if (sample.has_result) {
            // Sized for the largest form; each form fills only its own first entries.
            double values[MAX_RESULT_FIELDS] = {};
            if (!read_values(row, fields, values, error)) {
                return false;
            }
            set_orientation(form->form, values, sample);
        }
        out.push_back(sample);
    }
    return true;
}

bool read_truth_csv(const std::string& path, std::vector<orientation_sample>& out, std::string& error) {
    csv_table table;
    if (!read_csv(path, table, error)) {
        return false;
    }
    std::vector<std::size_t> columns;
    std::string missing;
    if (!find_columns(table, {"index", "time_s", "azimuth_deg", "elevation_deg", "roll_deg", "moving"}, columns,
                      missing)) {
        error = "'" + path + "' is not a truth CSV: no column " + missing;
        return false;
    }
    out.clear();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const csv_row_reader row(table, r);
        orientation_sample sample;
        double degrees[3] = {};
        long moving = 0;
        if (!row.integer(columns[0], sample.index, error) || !row.number(columns[1], sample.time_s, error) ||
            !read_values(row, {columns[2], columns[3], columns[4]}, degrees, error) ||
            !row.integer(columns[5], moving, error)) {
            return false;
        }
        sample.angles = degrees_pose(degrees);
        sample.matrix = sim::pose_matrix(sample.angles);
        // Any nonzero moving value counts as moving.
        sample.moving = moving != 0;
        out.push_back(sample);
    }
    return true;
}

bool read_replay_and_truth(const std::vector<std::string>& positionals, std::vector<orientation_sample>& replay,
                           std::vector<orientation_sample>& truth, std::string& error) {
    // at throws std::out_of_range when fewer than two names are given, and the truth file is not
    // read when the replay file fails.
    return read_replay_csv(positionals.at(0), replay, error) && read_truth_csv(positionals.at(1), truth, error);
}

}  // namespace tavrix::tool
