#include "output/frames.hpp"

#include "rotmath/euler.hpp"
#include "rotmath/numeric.hpp"

namespace tavrix {

namespace {

constexpr float CONFIG_ANGLE_UNIT = TAVRIX_CONFIG_ANGLE_UNIT;

void transposed_euler(float azimuth, float elevation, float roll, mat3& out) {
    mat3 m;
    euler_to_mat3(azimuth, elevation, roll, m);
    mat3_transpose(m, out);
}

void frame_from_config(const std::int16_t (&angles)[3], mat3& out) {
    transposed_euler(config_angle_radians(angles[0]), config_angle_radians(angles[1]),
                     config_angle_radians(angles[2]), out);
}

void framed_product(unit_state& unit) {
    mat3 t;
    mat3_mul(unit.orientation, unit.reference_matrix, t);
    mat3_mul(unit.alignment_matrix, t, unit.framed_orient);
}

}  // namespace

float config_angle_radians(std::int16_t units) { return store_float(double(units) * CONFIG_ANGLE_UNIT); }

void apply_frames(unit_state& unit, std::uint8_t phase) {
    if (phase != PHASE_INITIALISING) {
        framed_product(unit);
        return;
    }
    if (unit.config.flags & FLAG_ZERO_AT_START) {
        float azimuth, elevation, roll;
        mat3_to_euler(unit.orientation, azimuth, elevation, roll);
        // E(a, e, r) = E(0, e, r) * E(a, 0, 0): split the start orientation so
        // that it frames as exactly the identity.
        transposed_euler(azimuth, 0.0f, 0.0f, unit.reference_matrix);
        transposed_euler(0.0f, elevation, roll, unit.alignment_matrix);
        mat3_identity(unit.framed_orient);
        mat3_identity(unit.output_matrix);
        return;
    }
    // Copy the packed fields out before taking references to them.
    const std::int16_t reference[3] = {unit.config.reference_angles[0], unit.config.reference_angles[1],
                                       unit.config.reference_angles[2]};
    const std::int16_t alignment[3] = {unit.config.alignment_angles[0], unit.config.alignment_angles[1],
                                       unit.config.alignment_angles[2]};
    frame_from_config(reference, unit.reference_matrix);
    frame_from_config(alignment, unit.alignment_matrix);
    framed_product(unit);
    mat3_copy(unit.framed_orient, unit.output_matrix);
}

}  // namespace tavrix
