// The replay and truth CSV files read back as orientations, whatever form
// the replay wrote (angles, matrix or quaternion).
#pragma once

#include <string>
#include <vector>

#include "sim/pose.hpp"

namespace tavrix::tool {

struct orientation_sample {
    long index = 0;     // position of the record in the stream
    double time_s = 0;  // as the file gives it
    bool has_result = true;
    sim::pose angles;  // radians, library convention
    sim::matrix3 matrix{};
    bool moving = false;  // truth only
};

// index,time_s,answer and the decoded fields; rows with answer 0 have no
// result.
bool read_replay_csv(const std::string& path, std::vector<orientation_sample>& out, std::string& error);
// index,time_s,azimuth_deg,elevation_deg,roll_deg,moving.
bool read_truth_csv(const std::string& path, std::vector<orientation_sample>& out, std::string& error);

// The two files eval and plot compare: positionals[0] is the replay CSV,
// positionals[1] the truth CSV.
bool read_replay_and_truth(const std::vector<std::string>& positionals, std::vector<orientation_sample>& replay,
                           std::vector<orientation_sample>& truth, std::string& error);

// Rotation matrix of a unit quaternion (scalar first) in the library's
// convention: a pure azimuth a is (cos a/2, 0, 0, -sin a/2).
sim::matrix3 quaternion_matrix(double q0, double q1, double q2, double q3);
// Euler angles of a matrix, by the library's own conversion.
sim::pose matrix_angles(const sim::matrix3& m);

}  // namespace tavrix::tool
