#include "result_pose.hpp"

#include <algorithm>
#include <cmath>

namespace tavrix::tool {

namespace {

constexpr double DEGREES = 57.29577951308232;

}  // namespace

pose_matrix matrix_of(const pose_degrees& pose) {
    const double s1 = std::sin(pose.azimuth / DEGREES), c1 = std::cos(pose.azimuth / DEGREES);
    const double s2 = std::sin(pose.elevation / DEGREES), c2 = std::cos(pose.elevation / DEGREES);
    const double s3 = std::sin(pose.roll / DEGREES), c3 = std::cos(pose.roll / DEGREES);
    return {{
        c1 * c2, s1 * c2, -s2,                                    //
        c1 * s3 * s2 - s1 * c3, s1 * s3 * s2 + c1 * c3, c2 * s3,  //
        c1 * c3 * s2 + s1 * s3, s1 * c3 * s2 - c1 * s3, c2 * c3,  //
    }};
}

pose_degrees pose_of(const pose_matrix& matrix) {
    const double* m = matrix.m;
    return {
        std::atan2(m[1], m[0]) * DEGREES,
        std::asin(std::clamp(-m[2], -1.0, 1.0)) * DEGREES,
        std::atan2(m[5], m[8]) * DEGREES,
    };
}

pose_degrees relative_to(const pose_degrees& pose, const pose_degrees& zero) {
    // M_rel = M * M0^T: the unit's axes seen from the axes it had at zero.
    const pose_matrix m = matrix_of(pose);
    const pose_matrix z = matrix_of(zero);
    pose_matrix rel{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += m.m[r * 3 + k] * z.m[c * 3 + k];
            }
            rel.m[r * 3 + c] = sum;
        }
    }
    return pose_of(rel);
}

}  // namespace tavrix::tool
