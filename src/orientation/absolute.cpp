#include "orientation/absolute.hpp"

#include "rotmath/euler.hpp"

namespace tavrix {

void compute_absolute_orientation(unit_state& unit) {
    vec3 g = unit.accel_filtered;
    vec3_normalize(g);
    // The cross product takes the unnormalised gravity vector.
    vec3 e;
    vec3_cross(unit.accel_filtered, unit.mag_dir, e);
    vec3_normalize(e);
    vec3 h;
    vec3_cross(e, g, h);

    for (int r = 0; r < 3; ++r) {
        unit.abs_orient[3 * r] = h[r];
        unit.abs_orient[3 * r + 1] = e[r];
        unit.abs_orient[3 * r + 2] = g[r];
    }
    mat3_to_euler(unit.abs_orient, unit.abs_angles[0], unit.abs_angles[1], unit.abs_angles[2]);

    mat3 prev_transposed;
    mat3_transpose(unit.prev_abs_orient, prev_transposed);
    mat3_mul(unit.abs_orient, prev_transposed, unit.abs_delta);
}

}  // namespace tavrix
