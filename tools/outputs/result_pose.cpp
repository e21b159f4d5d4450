/*
 * Converts between degree poses and the geometry library's 3×3 rotation matrices, and refers one
 * pose to another taken as zero. relative_to goes through matrix_of for both poses, multiplies the
 * matrices, and reads the product back with pose_of.
 */
#include "outputs/result_pose.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/pose.hpp"

namespace tavrix::tool {

namespace {

// The library's pose_of gives radians; this factor turns them into the degrees that pose_degrees
// holds.
constexpr double DEGREES = geometry::DEGREES_PER_RADIAN;

}  // namespace

pose_matrix matrix_of(const pose_degrees& pose) {
    const geometry::matrix3 m = geometry::pose_matrix(geometry::pose_degrees(pose.azimuth, pose.elevation, pose.roll));
    pose_matrix out{};
    std::copy(m.begin(), m.end(), out.m);
    return out;
}

pose_degrees pose_of(const pose_matrix& matrix) {
    geometry::matrix3 m{};
    std::copy(matrix.m, matrix.m + 9, m.begin());
    const geometry::pose angles = geometry::pose_of(m);
    return {angles.azimuth * DEGREES, angles.elevation * DEGREES, angles.roll * DEGREES};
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
                // Row-major: `z` is read as z.m[c*3+k] rather than z.m[k*3+c], which makes it the
                // transpose. For a rotation that is also its inverse, so pose == zero gives the
                // identity and zero angles.
                sum += m.m[r * 3 + k] * z.m[c * 3 + k];
            }
            rel.m[r * 3 + c] = sum;
        }
    }
    return pose_of(rel);
}

}  // namespace tavrix::tool
