/*
 * Builds the orientation from one sample alone: normalised gravity becomes the third column, the
 * normalised cross of gravity with the magnetic direction the second, and the cross of those two
 * the first. The same function then derives that matrix's Euler angles and its turn since
 * prev_abs_orient.
 */
#include "orientation/absolute.hpp"

#include "exact_maths/euler.hpp"

namespace tavrix {

void compute_absolute_orientation(const filtered_inputs& in, orientation_state& est) {
    vec3 g = in.accel_filtered;
    vec3_normalize(g);
    // The cross product takes the unnormalised gravity vector.
    vec3 e;
    vec3_cross(in.accel_filtered, in.mag_dir, e);
    vec3_normalize(e);
    vec3 h;
    vec3_cross(e, g, h);

    for (int r = 0; r < 3; ++r) {
        est.abs_orient[3 * r] = h[r];
        est.abs_orient[3 * r + 1] = e[r];
        est.abs_orient[3 * r + 2] = g[r];
    }
    mat3_to_euler(est.abs_orient, est.abs_angles[0], est.abs_angles[1], est.abs_angles[2]);

    mat3 prev_transposed;
    mat3_transpose(est.history.prev_abs_orient, prev_transposed);
    // The previous matrix is a rotation, so its transpose undoes it; abs_delta is therefore the
    // turn that carries the previous absolute orientation onto this one.
    mat3_mul(est.abs_orient, prev_transposed, est.abs_delta);
}

}  // namespace tavrix
