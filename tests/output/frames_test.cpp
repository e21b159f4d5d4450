// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>

#include "output/frames.hpp"
#include "support/float_checks.hpp"
#include "support/unit_driver.hpp"

namespace tavrix {
namespace {

using namespace test;

// Configuration angles count 32768 units per half turn, through the float
// 9.5873795e-05; the product is rounded to a float.
TEST(ConfigAngle, Scale) {
    // The per-unit float is widened to double first, so 32767 * unit is formed in double and
    // rounded to float once.
    const double unit = double(9.5873795e-05f);
    // 16384 units give float(1.5707963) and -32768 units give exactly float(-3.1415925), the float
    // just below pi in magnitude.
    const struct {
        std::int16_t units;
        float radians;
    } cases[] = {
        {0, 0.0f},
        {1, 9.5873795e-05f},
        {16384, float(1.5707963)},
        {-32768, float(-3.1415925)},
        {32767, float(32767 * unit)},
        {-1000, float(-1000 * unit)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.radians, config_angle_radians(c.units)) << c.units;
    }
    // The largest positive count stays below float(3.1415926), so no configured angle reaches a
    // full half turn.
    EXPECT_LT(config_angle_radians(32767), float(3.1415926));
}

class Frames : public ::testing::Test {
protected:
    // The fixture keeps the configuration, the orientation fed in and the frames state between
    // calls, so a test can run a first pass and then running passes on the same state.
    unit_config config{};
    mat3 orientation{};
    output_frames frames{};

    void configure(std::uint8_t flags, std::array<std::int16_t, 3> reference, std::array<std::int16_t, 3> alignment) {
        // Only angles output at smoothing level 10 is configured; the frame tests vary just the
        // flags and the two angle triples.
        config = config_block(flags, TAVRIX_OUTPUT_ANGLES, 10, reference, alignment);
    }
    // first_pass selects the initialising pass, which builds the frame matrices; later passes
    // reuse them.
    void apply(bool first_pass) { apply_frames(config, orientation, first_pass, frames); }
};

TEST_F(Frames, ZeroAnglesLeaveTheOrientationAlone) {
    configure(0, {}, {});
    orientation = euler_matrix(0.7f, -0.4f, 1.9f);
    apply(true);
    // A tolerance of 0.0 requires the frame matrices to equal the identity exactly.
    EXPECT_TRUE(near(IDENTITY, frames.reference_matrix, 0.0));
    EXPECT_TRUE(near(IDENTITY, frames.alignment_matrix, 0.0));
    // A product with the exact identity rounds to the same floats, so the orientation must pass
    // through bit for bit.
    EXPECT_TRUE(same_bits(orientation, frames.framed_orient));

    orientation = euler_matrix(-2.0f, 0.1f, 0.3f);
    apply(false);
    EXPECT_TRUE(same_bits(orientation, frames.framed_orient));
}

// framed_orient = alignment_matrix x (orientation x reference_matrix), each
// matrix the transpose of the configured angles' matrix; the products are
// rounded in that grouping.
TEST_F(Frames, ConfiguredFramesOnBothSides) {
    // Unit counts with 32768 per half turn, so 12000 is about 1.15 rad.
    const std::array<std::int16_t, 3> reference{5000, -3000, 12000};
    const std::array<std::int16_t, 3> alignment{-7000, 2500, -20000};
    // FLAG_GYRO_X has no bearing on the frames; without FLAG_ZERO_AT_START the configured angles
    // are used as they are.
    configure(FLAG_GYRO_X, reference, alignment);
    orientation = euler_matrix(0.7f, -0.4f, 1.9f);
    apply(true);

    // The expected frame is rebuilt the same way as in the code under test: the configured units
    // are converted, built into a matrix and transposed.
    auto frame = [](const std::array<std::int16_t, 3>& a) {
        return transposed(
            euler_matrix(config_angle_radians(a[0]), config_angle_radians(a[1]), config_angle_radians(a[2])));
    };
    EXPECT_TRUE(same_bits(frame(reference), frames.reference_matrix));
    EXPECT_TRUE(same_bits(frame(alignment), frames.alignment_matrix));
    // The product is grouped as alignment x (orientation x reference) because float rounding makes
    // the other grouping differ in the last bits.
    const mat3 expected = product(frame(alignment), product(orientation, frame(reference)));
    EXPECT_TRUE(same_bits(expected, frames.framed_orient));

    // Running passes keep the frames.
    config.reference_angles[0] = 0;
    orientation = euler_matrix(0.1f, 0.2f, 0.3f);
    apply(false);
    EXPECT_TRUE(same_bits(frame(reference), frames.reference_matrix));
    EXPECT_TRUE(same_bits(product(frame(alignment), product(orientation, frame(reference))), frames.framed_orient));
}

// A reference azimuth turns the framed azimuth back; an alignment roll the
// framed roll.
TEST_F(Frames, SingleAnglesShiftTheirOwnAngle) {
    const struct {
        const char* name;
        std::array<std::int16_t, 3> reference, alignment;
        vec3 shift;
    } cases[] = {
        {"reference azimuth a quarter turn", {16384, 0, 0}, {}, {{float(1.5707963), 0, 0}}},
        {"reference azimuth a negative half turn", {-32768, 0, 0}, {}, {{float(-3.1415925), 0, 0}}},
        {"alignment roll", {}, {0, 0, 6000}, {{0, 0, config_angle_radians(6000)}}},
    };
    const vec3 start{{0.4f, 0.3f, -0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(0, c.reference, c.alignment);
        orientation = euler_matrix(start[0], start[1], start[2]);
        apply(true);
        const vec3 framed = euler_angles(frames.framed_orient);
        for (int i = 0; i < 3; ++i) {
            // The remainder by about a full turn compares angles modulo a turn, so a shifted
            // azimuth that wraps past plus or minus pi still matches; the framed angle should
            // equal start minus shift.
            const double difference = std::remainder(double(start[i]) - c.shift[i] - framed[i], 2 * 3.1415926);
            EXPECT_NEAR(0.0, difference, 2e-6) << "angle " << i;
        }
    }
}

// The start orientation frames as exactly the identity; a later turn in
// azimuth alone frames as that azimuth difference.
TEST_F(Frames, ZeroAtStartMakesTheStartOrientationTheIdentity) {
    // The configured angles are nonzero here to show that under FLAG_ZERO_AT_START the first pass
    // takes the frames from the orientation instead.
    configure(FLAG_ZERO_AT_START, {16384, 100, 200}, {300, 400, 500});
    const vec3 start{{1.2f, -0.35f, 0.8f}};
    orientation = euler_matrix(start[0], start[1], start[2]);
    // framed_orient is prefilled with a non-identity matrix so the next checks see it overwritten.
    frames.framed_orient = euler_matrix(0.5f, 0.5f, 0.5f);
    apply(true);

    EXPECT_TRUE(same_bits(IDENTITY, frames.framed_orient));
    const vec3 a = euler_angles(orientation);
    // The reference frame takes only the start azimuth and the alignment frame the start elevation
    // and roll, so together they cancel the start orientation.
    EXPECT_TRUE(same_bits(transposed(euler_matrix(a[0], 0.0f, 0.0f)), frames.reference_matrix));
    EXPECT_TRUE(same_bits(transposed(euler_matrix(0.0f, a[1], a[2])), frames.alignment_matrix));

    apply(false);
    // A running pass recomputes the two products from the same orientation, which lands within
    // 3e-7 of the identity, not exactly on it.
    EXPECT_TRUE(near(IDENTITY, frames.framed_orient, 3e-7));

    orientation = euler_matrix(start[0] - 0.9f, start[1], start[2]);
    apply(false);
    // Turning the azimuth by -0.9 while keeping elevation and roll frames as an azimuth of -0.9
    // alone.
    EXPECT_TRUE(near(vec3{{-0.9f, 0.0f, 0.0f}}, euler_angles(frames.framed_orient), 2e-6));
}

// A configuration with FLAG_ZERO_AT_START does not restart the unit: the
// frames of the last initialising pass stay in use until the next restart,
// which then takes them from the start orientation.
TEST(FramesInTheCycle, ZeroAtStartTakesEffectFromTheNextRestart) {
    auto lib = fresh_library();
    unit_driver driver{*lib, 2};
    const channel_codes pose = field_codes(vec3{{0.2f, -0.1f, 0.95f}}, vec3{{0.5f, 0.3f, 0.8f}});
    driver.load(identity_calibration());
    // A reference azimuth of 16384 units, a quarter turn, at smoothing level 0.
    const unit_config reference_frame = config_block(FLAG_FLOAT_OUTPUT, TAVRIX_OUTPUT_ANGLES, 0, {16384, 0, 0});
    ASSERT_EQ(1, library_setconfig(*lib, driver.unit, &reference_frame));
    ASSERT_TRUE(driver.start(pose));
    // The matrix is copied here so that the later configuration cannot alter the value it is
    // compared against.
    const mat3 reference_matrix = driver.state().output.frames.reference_matrix;
    EXPECT_TRUE(near(transposed(euler_matrix(float(1.5707963), 0, 0)), reference_matrix, 0.0));

    const unit_config zero_at_start =
        config_block(FLAG_ZERO_AT_START | FLAG_FLOAT_OUTPUT, TAVRIX_OUTPUT_ANGLES, 0, {-5000, 0, 0});
    ASSERT_EQ(1, library_setconfig(*lib, driver.unit, &zero_at_start));
    // A running pass after the new configuration must leave the reference matrix bit for bit, even
    // though the config now asks to zero at start with a reference of -5000.
    ASSERT_EQ(1, driver.feed(pose));
    EXPECT_TRUE(same_bits(reference_matrix, driver.state().output.frames.reference_matrix));

    // Only the reset and the restart that follows apply FLAG_ZERO_AT_START.
    library_reset(*lib, driver.unit);
    ASSERT_TRUE(driver.start(pose));
    EXPECT_TRUE(same_bits(IDENTITY, driver.state().output.frames.framed_orient));
    const vec3 a = euler_angles(driver.state().estimate.orientation);
    EXPECT_TRUE(same_bits(transposed(euler_matrix(a[0], 0.0f, 0.0f)), driver.state().output.frames.reference_matrix));
}

}  // namespace
}  // namespace tavrix
