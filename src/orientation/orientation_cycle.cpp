#include "orientation/orientation_cycle.hpp"

#include "orientation/absolute.hpp"
#include "orientation/gyro_propagation.hpp"
#include "orientation/motion.hpp"

namespace tavrix {

void update_orientation(unit_state& unit, std::uint8_t phase) {
    if (phase == PHASE_INITIALISING) {
        align_initial(unit);
    } else {
        // Each of these compares with the previous pass, so the history is
        // saved only after them.
        compute_absolute_orientation(unit);
        propagate_gyros(unit);
        if (classify_motion(unit) != motion::still) {
            update_moving(unit);
        } else {
            update_still(unit);
        }
    }
    save_history(unit);
}

int align_initial(unit_state& unit) {
    compute_absolute_orientation(unit);
    unit.internal_flags = static_cast<std::uint8_t>((unit.internal_flags & ~WAS_MOVING) | SNAP_NEXT);
    unit.still_count = STILL_SETTLED;
    mat3_copy(unit.abs_orient, unit.sensor_orient);
    mat3_copy(unit.abs_orient, unit.orientation);
    mat3_identity(unit.correction);
    unit.last_step_angles = vec3{};
    return 1;
}

int save_history(unit_state& unit) {
    mat3_copy(unit.sensor_orient, unit.prev_sensor_orient);
    mat3_copy(unit.orientation, unit.prev_orientation);
    mat3_copy(unit.abs_orient, unit.prev_abs_orient);
    vec3_copy(unit.mag_dir, unit.prev_mag_dir);
    vec3_copy(unit.accel_quick, unit.prev_accel_quick);
    return 1;
}

}  // namespace tavrix
