// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The offline replay's parts: the combination of two estimates, and the
// magnetometer corrections it learns from a whole recording.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/quaternion.hpp"
#include "smoothing/attitude_fusion.hpp"
#include "smoothing/field_correction.hpp"
#include "smoothing/magnet_segments.hpp"
#include "smoothing/strength_histogram.hpp"

namespace tavrix::tool {
namespace {

using geometry::quaternion;
using geometry::vector3;

// RATE is samples per second, and STRENGTH is the magnitude of every undisturbed field reading.
constexpr double RATE = 160.0;
constexpr double STRENGTH = 44.0;

// A unit tumbling through most directions.
quaternion tumbling(double t) {
    // This spins about z at 1.1 rad/s, swings about y by up to 1.2 rad and spins about x at 0.9
    // rad/s, composed in that order. Over a minute the sensor axes sweep most directions.
    const quaternion a = geometry::rotation_quaternion({0.0, 0.0, 1.1 * t});
    const quaternion b = geometry::rotation_quaternion({0.0, 1.2 * std::sin(0.37 * t), 0.0});
    const quaternion c = geometry::rotation_quaternion({0.9 * t, 0.0, 0.0});
    return geometry::multiply(geometry::multiply(a, b), c);
}

// The place's field read in sensor axes at time t.
vector3 field_reading(double t) {
    const double dip = 1.2;
    // The field points along world x, tipped 1.2 rad below the horizontal, and its norm is
    // STRENGTH.
    const vector3 field = {STRENGTH * std::cos(dip), 0.0, -STRENGTH * std::sin(dip)};
    // The transposed rotation takes the world field into sensor axes, so every reading keeps norm
    // STRENGTH.
    return geometry::apply_transposed(geometry::rotation_of(tumbling(t)), field);
}

// Each case alters 20 s to 40 s of a 60 s run, either by a fixed offset that rides with the unit
// or by a swing in strength. It also says whether one segment should be found.
struct magnet_case {
    const char* name;
    vector3 offset;  // added to the readings from 20 s to 40 s
    double wobble;   // the strength swinging by this share instead (a magnet in the room)
    bool expect_stretch;
};

TEST(MagnetSegments, AMagnetRidingWithTheUnitIsFoundAndOnlyThat) {
    const magnet_case cases[] = {
        {"a magnet 1 cm away", {-7.0, -1.0, 58.0}, 0.0, true},
        {"a magnet 5 cm away", {3.0, -4.0, 2.5}, 0.0, true},
        {"an offset too small to matter", {1.0, 1.0, 1.0}, 0.0, false},
        {"no magnet", {0.0, 0.0, 0.0}, 0.0, false},
        {"a magnet in the room", {0.0, 0.0, 0.0}, 0.3, false},
    };
    for (const magnet_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vector3> readings;
        for (int i = 0; i < int(60 * RATE); ++i) {
            const double t = i / RATE;
            vector3 m = field_reading(t);
            if (t >= 20.0 && t < 40.0) {
                m = (1.0 + c.wobble * std::sin(0.8 * t)) * m + c.offset;
            }
            readings.push_back(m);
        }
        strength_histogram histogram;
        for (const vector3& m : readings) {
            histogram.add(geometry::norm(m));
        }
        // Two thirds of the run are untouched, so the median strength stays within 1% of STRENGTH
        // even for the 1 cm magnet.
        const double median = histogram.quantile(0.5);
        EXPECT_NEAR(median, STRENGTH, 0.01 * STRENGTH);
        // The finder takes the median as the place's strength and is fed every reading with its
        // index. Its segments are read only after finish.
        segment_finder finder(median);
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const double v[3] = {readings[i].x, readings[i].y, readings[i].z};
            finder.add(i, v);
        }
        finder.finish();
        const std::vector<magnet_segment>& found = finder.segments();
        // An offset of norm about 1.7, some 4% of the field, must go unreported, and so must a
        // pure swing in strength.
        if (!c.expect_stretch) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        // Whole windows inside the stretch: at most one window lost at each end.
        EXPECT_GE(found[0].first, std::uint64_t(20 * RATE));
        EXPECT_LE(found[0].first, std::uint64_t(24 * RATE));
        EXPECT_LE(found[0].last, std::uint64_t(40 * RATE));
        EXPECT_GE(found[0].last, std::uint64_t(36 * RATE));
        // The offset the segment reports must match the offset that was added, to within 0.1 on
        // each axis.
        EXPECT_NEAR(found[0].offset[0], c.offset.x, 0.1);
        EXPECT_NEAR(found[0].offset[1], c.offset.y, 0.1);
        EXPECT_NEAR(found[0].offset[2], c.offset.z, 0.1);
        // segment_at gives the segment covering a sample index, here sample 4800 at 30 s. Before
        // and after the stretch it gives nullptr.
        EXPECT_EQ(segment_at(found, 30 * RATE), &found[0]);
        EXPECT_EQ(segment_at(found, 10 * RATE), nullptr);
        EXPECT_EQ(segment_at(found, 50 * RATE), nullptr);
    }
}

// The correction is fitted for both the distorted and the clean run, but worth_correcting must say
// yes only for the distorted one.
TEST(FieldCorrection, TakenWhereItSteadiesTheStrengthOnly) {
    // Iron the calibration does not know: an offset and a stretch along one axis.
    for (const bool distorted : {true, false}) {
        SCOPED_TRACE(distorted ? "distorted" : "clean");
        calib::quadric_sums sums;
        strength_histogram recorded;
        std::vector<vector3> readings;
        for (int i = 0; i < int(60 * RATE); ++i) {
            vector3 m = field_reading(i / RATE);
            if (distorted) {
                // Scales of 1.15 on x and 0.9 on z plus an offset of (8, -5, 3) turn the sphere of
                // readings into a shifted ellipsoid.
                m = {1.15 * m.x + 8.0, m.y - 5.0, 0.9 * m.z + 3.0};
            }
            // Every 400th reading from sample 7 on is junk; at i = 7 it is (10000, -100, 0.001),
            // far from the field's size.
            if (i % 400 == 7) {
                // Noise on the line: readings of any size now and then.
                m = {1e4 * (i % 3), -50.0 * (i % 5), 1e-3};
            }
            readings.push_back(m);
            recorded.add(geometry::norm(m));
        }
        for (const vector3& m : readings) {
            const double v[3] = {m.x, m.y, m.z};
            // Every reading, junk included, is surveyed against the median strength of the whole
            // recording. The fitted correction must still bring the spread of corrected strengths
            // under 1%.
            survey_reading(sums, recorded.quantile(0.5), v);
        }
        const std::optional<field_correction> correction = fit_correction(sums);
        ASSERT_TRUE(correction.has_value());
        strength_histogram corrected;
        direction_cover directions;
        for (const vector3& m : readings) {
            double v[3] = {m.x, m.y, m.z};
            correct_reading(*correction, v);
            corrected.add(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
            directions.add(v);
        }
        EXPECT_LT(corrected.relative_spread(), 0.01);
        EXPECT_EQ(worth_correcting(recorded, corrected, directions), distorted);
    }
}

// With isotropic variances va and vb, the fused turn from base is 0.2 * va / (va + vb). That gives
// 0.1 for equal doubt, 0.2 * 0.03 / 0.04 = 0.15 for the second case, and nearly 0.2 when a's
// variance is 9.
TEST(AttitudeFusion, WeightsEachEstimateByItsCovariance) {
    const quaternion base = tumbling(3.0);
    const quaternion turned = geometry::multiply(base, geometry::rotation_quaternion({0.0, 0.0, 0.2}));
    const auto estimate = [](const quaternion& q, double variance) {
        attitude_estimate e{q, {{variance, 0, 0}, {0, variance, 0}, {0, 0, variance}}};
        return e;
    };
    struct fusion_case {
        const char* name;
        double variance_a, variance_b;
        double expected_turn;  // from `base` about sensor z
    } cases[] = {
        {"equal doubt: halfway", 0.01, 0.01, 0.1},
        {"b three times as sure", 0.03, 0.01, 0.15},
        {"a knows nothing", 9.0, 1e-4, 0.2},
    };
    for (const fusion_case& c : cases) {
        SCOPED_TRACE(c.name);
        attitude_estimate fused;
        ASSERT_TRUE(fuse_attitudes(estimate(base, c.variance_a), estimate(turned, c.variance_b), fused));
        const quaternion expected =
            geometry::multiply(base, geometry::rotation_quaternion({0.0, 0.0, c.expected_turn}));
        EXPECT_LT(geometry::angle_between(fused.orientation, expected), 1e-3);
        // Per axis the two variances combine as 1 / (1/va + 1/vb), and total_sigma is checked as
        // the root of three such axes. For 0.01 and 0.01 that is 0.005 per axis, giving
        // sqrt(0.015), about 0.122.
        const double combined = 1.0 / (1.0 / c.variance_a + 1.0 / c.variance_b);
        EXPECT_NEAR(total_sigma(fused), std::sqrt(3.0 * combined), 1e-3 * std::sqrt(3.0 * combined));
    }
    attitude_estimate untouched = estimate(base, 0.5);
    // A NaN variance makes fuse_attitudes return false, and the output estimate it was handed must
    // keep its covariance.
    EXPECT_FALSE(fuse_attitudes(estimate(base, std::nan("")), estimate(turned, 0.01), untouched));
    EXPECT_EQ(untouched.covariance[0][0], 0.5);
}

}  // namespace
}  // namespace tavrix::tool
