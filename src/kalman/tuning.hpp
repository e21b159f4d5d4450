// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The estimator's one setting: every trial and every profile runs with these
// values, tuned on the published recordings and the simulator together.
// Noise figures are standard deviations; direction noise is per component of
// a unit vector (about radians).
#pragma once

namespace tavrix::kalman {

struct filter_tuning {
    // Process noise.
    double gyro_noise = 0.028;   // rad/s per sqrt(Hz), on the measured rates
    double rate_x_walk = 13.0;   // rad/s^2 per sqrt(Hz), the unmeasured rate about sensor x
    double rate_x_limit = 30.0;  // rad/s
    // Rate x within this floor plus a multiple of the measured turn speed
    // about y and z (its recent peak, which falls at turn_speed_fall): a hand
    // turning about y and z twists about x as well, at up to about twice
    // their speed; a slow wrist twist alone stays below the floor.
    double rate_x_floor = 5.0;      // rad/s
    double rate_x_per_turn = 2.0;   // rad/s of rate x per rad/s of measured turn
    double turn_speed_fall = 20.0;  // rad/s^2, the angular deceleration of a hand stopping a turn
    double bias_limit = 0.5;        // rad/s, the most a gyro's zero level can be off
    double bias_walk = 0.001;       // rad/s per sqrt(s)
    // Start.
    double initial_attitude = 0.05;  // rad, after the first sample's direct solution
    double initial_rate_x = 0.5;     // rad/s
    double initial_bias = 0.05;      // rad/s
    double start_accel_g = 0.5;      // a start needs |a| this close to 1 g
    // Gravity from the normalised acceleration.
    double gravity_noise = 0.05;         // unit-vector noise at 1 g
    double gravity_noise_per_g = 2.0;    // added per g of |a| away from 1 g
    double gravity_hold_seconds = 0.35;  // decay time of the held deviation
    double gravity_skip_g = 1.0;         // no update beyond this deviation
    // Slow gravity: the acceleration in the field frame, low-passed.
    double slow_gravity_seconds = 1.0;  // low-pass time constant
    double slow_gravity_noise = 0.35;
    double slow_gravity_skip_g = 0.1;  // no update when its length is further than this from 1 g
    // Magnetic field direction.
    double mag_noise = 0.05;
    double mag_noise_per_deviation = 2.0;    // added per unit of strength or dip (rad) deviation
    double mag_skip_deviation = 0.1;         // no update beyond this deviation: a magnet near the unit
    double mag_gate = 3.0;                   // standard deviations; beyond, a direction pulls no harder
    double dip_quiet_g = 0.1;                // the dip counts only while the held deviation is below this
    double reference_seconds = 1.0;          // the reference field's dip and strength come from this start
    double reference_outlier = 0.5;          // a strength this far off the average so far restarts it
    double reference_follow_seconds = 60.0;  // time constant of the reference following a field in use
    double relearn_seconds = 2.0;            // a field off the reference in strength or dip but not in heading
                                             // this long becomes the new reference
    double relearn_heading = 0.09;           // rad, how far the heading may be off in that test
    double relearn_any_seconds = 20.0;       // a field off the reference this long, whatever its heading
    double magnet_gone_seconds = 0.5;        // the raw field fits the place this long and the one with a riding
                                             // magnet's offset taken off does not: the magnet has gone (a turning
                                             // unit's readings cross both spheres only for moments); also,
                                             // once the field has been off the place's this long, how long
                                             // its return may still be such a crossing
    // A lost filter: its prediction far outside its own uncertainty.
    double lost_angle = 0.35;               // rad between measured and predicted direction
    double lost_nis = 25.0;                 // and the innovation beyond 5 standard deviations
    double lost_seconds = 1.0;              // for this long (gravity): start again from the sample's own directions
    double lost_heading_seconds = 12.0;     // the same for the magnetic field, which a magnet may turn
    double reversed_heading = 1.5708;       // rad: a heading this far off the field is the filter's, not a magnet's
    double reversed_heading_seconds = 1.0;  // for this long: start again
    double restart_uncertainty = 1.0;       // rad of doubt beyond which a far-off direction counts as lost
    double gap_steps = 2.0;                 // counter steps beyond which a gap is blind time
    double gap_rate = 3.0;                  // rad/s, how fast the unit may turn unseen in such a gap
};

// The most samples of delay the orientation history can carry over.
constexpr int MAX_MAG_LAG = 4;

}  // namespace tavrix::kalman
