#include <gtest/gtest.h>

#include <cmath>

#include "orientation/absolute.hpp"
#include "records/config_block.hpp"
#include "support/float_checks.hpp"

namespace tavrix {
namespace {

using namespace test;

class AbsoluteOrientation : public ::testing::Test {
protected:
    filtered_inputs in{};
    orientation_state est{};

    // The field vectors a unit in `pose` measures: gravity along the
    // reference z axis, the magnetic field in the reference x-z plane
    // dipping by `dip` below the horizontal.
    void measure(const mat3& pose, float gravity_length, float dip) {
        const vec3 gravity{{0.0f, 0.0f, gravity_length}};
        const vec3 field{{float(std::cos(double(dip))), 0.0f, float(std::sin(double(dip)))}};
        mat3_mul_vec3(pose, gravity, in.accel_filtered);
        mat3_mul_vec3(pose, field, in.mag_dir);
    }
};

TEST_F(AbsoluteOrientation, LevelUnitFacingTheFieldIsTheIdentity) {
    in.accel_filtered = vec3{{0.0f, 0.0f, 2.5f}};
    in.mag_dir = vec3{{0.6f, 0.0f, 0.8f}};
    est.history.prev_abs_orient = IDENTITY;
    compute_absolute_orientation(in, est);

    EXPECT_TRUE(near(IDENTITY, est.abs_orient, 0.0));
    EXPECT_TRUE(near(vec3{}, est.abs_angles, 0.0));
    EXPECT_TRUE(near(IDENTITY, est.abs_delta, 0.0));
}

// The columns are the reference axes in sensor coordinates, so the matrix
// recovers the pose that produced the measurements, and its angles are the
// pose's angles.
TEST_F(AbsoluteOrientation, RecoversThePoseOfTheMeasuredFields) {
    struct pose_case {
        float azimuth, elevation, roll, gravity_length, dip;
    };
    const pose_case cases[] = {
        {0.5f, 0.2f, -0.3f, 1.0f, 1.1f},   {-2.5f, -0.7f, 2.9f, 0.35f, 0.2f}, {2.0f, 1.2f, 0.4f, 3.0f, -0.6f},
        {-0.1f, -1.3f, -1.6f, 1.7f, 1.4f}, {3.0f, 0.05f, -3.0f, 0.98f, 0.0f},
    };
    for (const pose_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pose " << c.azimuth << ", " << c.elevation << ", " << c.roll);
        const mat3 pose = euler_matrix(c.azimuth, c.elevation, c.roll);
        measure(pose, c.gravity_length, c.dip);
        compute_absolute_orientation(in, est);
        EXPECT_TRUE(near(pose, est.abs_orient, 2e-6));
        EXPECT_TRUE(near(vec3{{c.azimuth, c.elevation, c.roll}}, est.abs_angles, 2e-5));
    }
}

// The columns as defined, bit for bit: g is gravity normalised, e the cross
// product of the unnormalised gravity with the field, normalised, h = e x g;
// each product and quotient formed in double and rounded once. The bits come
// from a separate model of that arithmetic. Crossing the normalised gravity
// instead would end e in 0x3d9ee567 and 0x3eb17a0a.
TEST_F(AbsoluteOrientation, ColumnsFollowTheirDefinitionBitForBit) {
    in.accel_filtered = vec3{{0.31f, -0.42f, 0.93f}};
    in.mag_dir = vec3{{0.35f, 0.33f, 0.87f}};
    compute_absolute_orientation(in, est);

    const std::uint32_t expected[9] = {0x3e511100, 0xbf6f4e25, 0x3e94d320, 0x3f6a7908, 0x3d9ee568,
                                       0xbec9a22b, 0x3eb0effd, 0x3eb17a0b, 0x3f5f3cb0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(expected[i], float_bits(est.abs_orient[i])) << "element " << i;
    }
    EXPECT_TRUE(same_bits(euler_angles(est.abs_orient), est.abs_angles));
}

TEST_F(AbsoluteOrientation, GravityLengthDoesNotMatter) {
    const mat3 pose = euler_matrix(1.0f, -0.4f, 0.7f);
    measure(pose, 1.0f, 0.9f);
    compute_absolute_orientation(in, est);
    const mat3 reference = est.abs_orient;
    for (const float scale : {0.01f, 0.7f, 3.0f, 250.0f}) {
        SCOPED_TRACE(scale);
        measure(pose, scale, 0.9f);
        compute_absolute_orientation(in, est);
        EXPECT_TRUE(near(reference, est.abs_orient, 2e-7));
    }
}

// abs_delta carries the previous orientation into the present one:
// abs_orient = abs_delta x prev_abs_orient.
TEST_F(AbsoluteOrientation, DeltaTurnsThePreviousOrientationIntoThePresentOne) {
    const mat3 previous = euler_matrix(-0.8f, 0.3f, 1.1f);
    const mat3 present = euler_matrix(0.4f, -0.2f, 0.6f);
    est.history.prev_abs_orient = previous;
    measure(present, 1.0f, 0.5f);
    compute_absolute_orientation(in, est);

    EXPECT_TRUE(same_bits(product(est.abs_orient, transposed(previous)), est.abs_delta));
    EXPECT_TRUE(near(present, product(est.abs_delta, previous), 4e-6));
}

TEST_F(AbsoluteOrientation, SameFieldsTwiceGiveNoTurn) {
    measure(euler_matrix(2.2f, 0.9f, -1.4f), 1.3f, 0.7f);
    compute_absolute_orientation(in, est);
    est.history.prev_abs_orient = est.abs_orient;
    compute_absolute_orientation(in, est);
    EXPECT_TRUE(near(IDENTITY, est.abs_delta, 3e-7));
}

TEST_F(AbsoluteOrientation, NeverProcessedUnitHasZeroDelta) {
    measure(euler_matrix(0.3f, 0.2f, 0.1f), 1.0f, 0.4f);
    compute_absolute_orientation(in, est);
    EXPECT_TRUE(near(mat3{}, est.abs_delta, 0.0));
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
        in = filtered_inputs{};
        est = orientation_state{};
        in.accel_filtered = c.gravity;
        in.mag_dir = c.field;
        est.history.prev_abs_orient = euler_matrix(0.2f, 0.1f, 0.3f);
        compute_absolute_orientation(in, est);
        EXPECT_TRUE(near(c.expected, est.abs_orient, 0.0));
        EXPECT_TRUE(same_bits(euler_angles(est.abs_orient), est.abs_angles));
        EXPECT_TRUE(same_bits(product(est.abs_orient, transposed(est.history.prev_abs_orient)), est.abs_delta));
    }
}

}  // namespace
}  // namespace tavrix
