// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "orientation/orientation_cycle.hpp"

#include "orientation/absolute.hpp"
#include "orientation/gyro_propagation.hpp"
#include "orientation/motion.hpp"

namespace tavrix {

// On later passes the order matters. The field orientation comes first, gyro propagation reads the
// history of the previous pass, and the motion class picks the path.
void update_orientation(const calibrated_inputs& calibrated, const filtered_inputs& filtered, float sample_rate,
                        std::uint8_t flags, bool first_pass, orientation_state& est) {
    if (first_pass) {
        align_initial(filtered, est);
    } else {
        // Each of these compares with the previous pass, so the history is
        // saved only after them.
        compute_absolute_orientation(filtered, est);
        propagate_gyros(flags, {calibrated.rate, sample_rate, filtered.mag_dir}, est);
        if (classify_motion(flags, {calibrated.rate, filtered.accel_quick, sample_rate}, est) != motion::still) {
            update_moving(sample_rate, est);
        } else {
            update_still(flags, est);
        }
    }
    save_history(filtered, est);
}

void align_initial(const filtered_inputs& filtered, orientation_state& est) {
    compute_absolute_orientation(filtered, est);
    // Clearing WAS_MOVING and starting at STILL_SETTLED makes the first still pass keep the
    // correction instead of re-deriving it. The identity correction makes orientation equal
    // abs_orient.
    est.internal_flags = static_cast<std::uint8_t>(est.internal_flags & ~WAS_MOVING);
    est.still_count = STILL_SETTLED;
    mat3_copy(est.abs_orient, est.sensor_orient);
    mat3_copy(est.abs_orient, est.orientation);
    mat3_identity(est.correction);
    est.last_step_angles = vec3{};
}

// Writes every prev_ value that the next pass compares with. It must run after all of this pass's
// updates.
void save_history(const filtered_inputs& filtered, orientation_state& est) {
    orientation_history& h = est.history;
    mat3_copy(est.sensor_orient, h.prev_sensor_orient);
    mat3_copy(est.orientation, h.prev_orientation);
    mat3_copy(est.abs_orient, h.prev_abs_orient);
    vec3_copy(filtered.mag_dir, h.prev_mag_dir);
    vec3_copy(filtered.accel_quick, h.prev_accel_quick);
}

}  // namespace tavrix
