#include <gtest/gtest.h>

#include <cmath>

#include "orientation/absolute.hpp"
#include "support/float_checks.hpp"

namespace tavrix {
namespace {

using namespace test;

class AbsoluteOrientation : public ::testing::Test {
protected:
    unit_state unit{};

    // The field vectors a unit in `pose` measures: gravity along the
    // reference z axis, the magnetic field in the reference x-z plane
    // dipping by `dip` below the horizontal.
    void measure(const mat3& pose, float gravity_length, float dip) {
        const vec3 gravity{{0.0f, 0.0f, gravity_length}};
        const vec3 field{{float(std::cos(double(dip))), 0.0f, float(std::sin(double(dip)))}};
        mat3_mul_vec3(pose, gravity, unit.accel_filtered);
        mat3_mul_vec3(pose, field, unit.mag_dir);
    }
};

TEST_F(AbsoluteOrientation, LevelUnitFacingTheFieldIsTheIdentity) {
    unit.accel_filtered = vec3{{0.0f, 0.0f, 2.5f}};
    unit.mag_dir = vec3{{0.6f, 0.0f, 0.8f}};
    unit.prev_abs_orient = IDENTITY;
    compute_absolute_orientation(unit);

    EXPECT_TRUE(near(IDENTITY, unit.abs_orient, 0.0));
    EXPECT_TRUE(near(vec3{}, unit.abs_angles, 0.0));
    EXPECT_TRUE(near(IDENTITY, unit.abs_delta, 0.0));
}

// The columns are the reference axes in sensor coordinates, so the matrix
// recovers the pose that produced the measurements, and its angles are the
// pose's angles.
TEST_F(AbsoluteOrientation, RecoversThePoseOfTheMeasuredFields) {
    struct pose_case {
        float azimuth, elevation, roll, gravity_length, dip;
    };
    const pose_case cases[] = {
        {0.5f, 0.2f, -0.3f, 1.0f, 1.1f},    {-2.5f, -0.7f, 2.9f, 0.35f, 0.2f},
        {2.0f, 1.2f, 0.4f, 3.0f, -0.6f},    {-0.1f, -1.3f, -1.6f, 1.7f, 1.4f},
        {3.0f, 0.05f, -3.0f, 0.98f, 0.0f},
    };
    for (const pose_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pose " << c.azimuth << ", " << c.elevation << ", " << c.roll);
        const mat3 pose = euler_matrix(c.azimuth, c.elevation, c.roll);
        measure(pose, c.gravity_length, c.dip);
        compute_absolute_orientation(unit);
        EXPECT_TRUE(near(pose, unit.abs_orient, 2e-6));
        EXPECT_TRUE(near(vec3{{c.azimuth, c.elevation, c.roll}}, unit.abs_angles, 2e-5));
    }
}

// Step by step as the columns are defined: g from gravity normalised, e from
// the cross product of the unnormalised gravity with the field, h = e x g.
TEST_F(AbsoluteOrientation, ColumnsFollowTheirDefinitionBitForBit) {
    unit.accel_filtered = vec3{{0.31f, -0.42f, 0.93f}};
    unit.mag_dir = vec3{{0.35f, 0.33f, 0.87f}};
    compute_absolute_orientation(unit);

    vec3 g = unit.accel_filtered;
    vec3_normalize(g);
    vec3 e;
    vec3_cross(unit.accel_filtered, unit.mag_dir, e);
    vec3_normalize(e);
    vec3 h;
    vec3_cross(e, g, h);
    const mat3 expected{{h[0], e[0], g[0], h[1], e[1], g[1], h[2], e[2], g[2]}};
    EXPECT_TRUE(same_bits(expected, unit.abs_orient));

    // The crossed vector matters: the normalised gravity gives other bits.
    vec3 from_normalised;
    vec3_cross(g, unit.mag_dir, from_normalised);
    vec3_normalize(from_normalised);
    EXPECT_FALSE(same_bits(from_normalised, e));

    EXPECT_TRUE(same_bits(euler_angles(unit.abs_orient), unit.abs_angles));
}

TEST_F(AbsoluteOrientation, GravityLengthDoesNotMatter) {
    const mat3 pose = euler_matrix(1.0f, -0.4f, 0.7f);
    measure(pose, 1.0f, 0.9f);
    compute_absolute_orientation(unit);
    const mat3 reference = unit.abs_orient;
    for (const float scale : {0.01f, 0.7f, 3.0f, 250.0f}) {
        SCOPED_TRACE(scale);
        measure(pose, scale, 0.9f);
        compute_absolute_orientation(unit);
        EXPECT_TRUE(near(reference, unit.abs_orient, 2e-7));
    }
}

// abs_delta carries the previous orientation into the present one:
// abs_orient = abs_delta x prev_abs_orient.
TEST_F(AbsoluteOrientation, DeltaTurnsThePreviousOrientationIntoThePresentOne) {
    const mat3 previous = euler_matrix(-0.8f, 0.3f, 1.1f);
    const mat3 present = euler_matrix(0.4f, -0.2f, 0.6f);
    unit.prev_abs_orient = previous;
    measure(present, 1.0f, 0.5f);
    compute_absolute_orientation(unit);

    EXPECT_TRUE(same_bits(product(unit.abs_orient, transposed(previous)), unit.abs_delta));
    EXPECT_TRUE(near(present, product(unit.abs_delta, previous), 4e-6));
}

TEST_F(AbsoluteOrientation, SameFieldsTwiceGiveNoTurn) {
    measure(euler_matrix(2.2f, 0.9f, -1.4f), 1.3f, 0.7f);
    compute_absolute_orientation(unit);
    unit.prev_abs_orient = unit.abs_orient;
    compute_absolute_orientation(unit);
    EXPECT_TRUE(near(IDENTITY, unit.abs_delta, 3e-7));
}

TEST_F(AbsoluteOrientation, NeverProcessedUnitHasZeroDelta) {
    measure(euler_matrix(0.3f, 0.2f, 0.1f), 1.0f, 0.4f);
    compute_absolute_orientation(unit);
    EXPECT_TRUE(near(mat3{}, unit.abs_delta, 0.0));
}

// Vectors that cannot be normalised keep their value: the matrix loses
// columns but the update goes on.
TEST_F(AbsoluteOrientation, DegenerateFieldsGiveMissingColumns) {
    struct degenerate_case {
        const char* name;
        vec3 gravity;
        vec3 field;
        mat3 expected;
    };
    const degenerate_case cases[] = {
        {"zero gravity", vec3{}, vec3{{0.6f, 0.0f, 0.8f}}, mat3{}},
        {"gravity along the field", vec3{{0.0f, 0.0f, 2.0f}}, vec3{{0.0f, 0.0f, 1.0f}},
         mat3{{0, 0, 0, 0, 0, 0, 0, 0, 1}}},
        {"no field", vec3{{0.0f, -4.0f, 0.0f}}, vec3{}, mat3{{0, 0, 0, 0, 0, -1, 0, 0, 0}}},
    };
    for (const degenerate_case& c : cases) {
        SCOPED_TRACE(c.name);
        unit = unit_state{};
        unit.accel_filtered = c.gravity;
        unit.mag_dir = c.field;
        unit.prev_abs_orient = euler_matrix(0.2f, 0.1f, 0.3f);
        compute_absolute_orientation(unit);
        EXPECT_TRUE(near(c.expected, unit.abs_orient, 0.0));
        EXPECT_TRUE(same_bits(euler_angles(unit.abs_orient), unit.abs_angles));
        EXPECT_TRUE(same_bits(product(unit.abs_orient, transposed(unit.prev_abs_orient)), unit.abs_delta));
    }
}

}  // namespace
}  // namespace tavrix
