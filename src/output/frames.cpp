/*
 * Builds the two fixed frames of the output and applies them to each orientation. On the first
 * pass apply_frames derives the reference and alignment frames, either by splitting the start
 * orientation or from the configured angles. Later passes only multiply with the frames kept in
 * output_frames, so that struct must persist between passes.
 */
#include "output/frames.hpp"

#include "exact_maths/euler.hpp"
#include "exact_maths/numeric.hpp"

namespace tavrix {

namespace {

constexpr float CONFIG_ANGLE_UNIT = TAVRIX_CONFIG_ANGLE_UNIT;

// The transpose of the rotation matrix is its inverse, so each frame undoes the turn its angles
// describe.
void transposed_euler(float azimuth, float elevation, float roll, mat3& out) {
    mat3 m;
    euler_to_mat3(azimuth, elevation, roll, m);
    mat3_transpose(m, out);
}

void frame_from_config(const std::int16_t (&angles)[3], mat3& out) {
    transposed_euler(config_angle_radians(angles[0]), config_angle_radians(angles[1]), config_angle_radians(angles[2]),
                     out);
}

void framed_product(const mat3& orientation, output_frames& frames) {
    mat3 t;
    // The orientation is first turned by the reference frame, and the alignment frame is then
    // applied to that product.
    mat3_mul(orientation, frames.reference_matrix, t);
    mat3_mul(frames.alignment_matrix, t, frames.framed_orient);
}

}  // namespace

// The configured units are scaled by CONFIG_ANGLE_UNIT, and the result is rounded to float.
float config_angle_radians(std::int16_t units) { return store_float(double(units) * CONFIG_ANGLE_UNIT); }

void apply_frames(const unit_config& config, const mat3& orientation, bool first_pass, output_frames& frames) {
    if (!first_pass) {
        framed_product(orientation, frames);
        return;
    }
    if (config.flags & FLAG_ZERO_AT_START) {
        float azimuth, elevation, roll;
        mat3_to_euler(orientation, azimuth, elevation, roll);
        // E(a, e, r) = E(0, e, r) * E(a, 0, 0): split the start orientation so
        // that it frames as exactly the identity.
        transposed_euler(azimuth, 0.0f, 0.0f, frames.reference_matrix);
        transposed_euler(0.0f, elevation, roll, frames.alignment_matrix);
        // The identity is stored directly, so the first output is exact and not subject to the
        // rounding of the product.
        mat3_identity(frames.framed_orient);
        return;
    }
    // Copy the packed fields out before taking references to them.
    const std::int16_t reference[3] = {config.reference_angles[0], config.reference_angles[1],
                                       config.reference_angles[2]};
    const std::int16_t alignment[3] = {config.alignment_angles[0], config.alignment_angles[1],
                                       config.alignment_angles[2]};
    frame_from_config(reference, frames.reference_matrix);
    frame_from_config(alignment, frames.alignment_matrix);
    framed_product(orientation, frames);
}

}  // namespace tavrix
