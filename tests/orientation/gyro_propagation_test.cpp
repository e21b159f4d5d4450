/*
 * Tests two equation solvers and propagate_gyros, which turns gyro rates and the previous and
 * present magnetic directions into three step angles, a propagated orientation and a squared step
 * size. An angle whose gyro flag is set is the rate divided by the sample rate. The other angles
 * are solved from half-angle equations of the form a sin x + b cos x = c. When one of those has no
 * solution, the angle repeats its value in last_step_angles, and only solved angles are stored
 * back there. Every propagation check compares gyro_orient with euler_matrix of the step angles
 * times the fixture's seeded previous sensor orientation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orientation/gyro_propagation.hpp"
#include "records/config_block.hpp"
#include "support/float_checks.hpp"

namespace tavrix {
namespace {

using namespace test;

// Sentinel written into output slots before each call; it lies outside every expected root and
// angle, so an untouched slot shows, and an unsolved quadratic must leave both slots holding it.
constexpr float UNSET = 7.0f;

// ---- solve_quadratic ----------------------------------------------------

struct quadratic_case {
    // Coefficients of k2 t^2 + k1 t + k0; solved is the expected return value.
    float k2, k1, k0;
    int solved;
    double t0, t1;  // only when solved
};

TEST(SolveQuadratic, RootsInTheirOrder) {
    // The expected order matches t0 = (-k1 - sqrt(D)) / (2 k2) in every case: for 2t^2 - 3t that
    // gives (3 - 3)/4 = 0 before 1.5, and for -2t^2 + t + 3 the negative denominator puts (-1 -
    // 5)/(-4) = 1.5 first.
    const quadratic_case cases[] = {
        {0, 0, 0, 0, 0, 0},      // no equation at all, even with k0 = 0
        {0, 0, 3, 0, 0, 0},      //
        {0, 2, -4, 1, 2, 2},     // linear: the one root twice
        {2, -3, 0, 1, 0, 1.5},   // k0 = 0: 0 first
        {1, 0, -1, 1, -1, 1},    // D = 1
        {1, 0, 1, 0, 0, 0},      // D < 0
        {1, 2, 1, 1, -1, -1},    // D = 0
        {-2, 1, 3, 1, 1.5, -1},  // negative k2: root 0 is the larger
        {3, 7, 1, 1, (-3.5 - std::sqrt(9.25)) / 3, (std::sqrt(9.25) - 3.5) / 3},
    };
    for (const quadratic_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k2 << " t^2 + " << c.k1 << " t + " << c.k0);
        float roots[2] = {UNSET, UNSET};
        ASSERT_EQ(c.solved, solve_quadratic(c.k2, c.k1, c.k0, roots));
        // Expected roots are rounded from double once; an unsolved case expects the sentinel, so a
        // solver that writes on failure fails here.
        const float expected[2] = {c.solved ? float(c.t0) : UNSET, c.solved ? float(c.t1) : UNSET};
        EXPECT_TRUE(same_floats(expected, roots, 2));
    }
}

// ---- solve_half_angle ---------------------------------------------------

TEST(SolveHalfAngle, SpecialForms) {
    // The equation is a sin x + b cos x = c, as the residual check in the next test spells out.
    struct half_angle_case {
        const char* name;
        float a, b, c;
        int solved;
        double x0, x1;
    };
    const double acos_06 = std::acos(0.6);
    // Worked: sin x + cos x = -1 is met by 2 atan(-1) = -pi/2; with a = 0 the equation is 0.8 cos
    // x = 0.48, so cos x = 0.6 and x = ±0.927, negative first; with a = 0, b = 1, c = 2 no x
    // exists since |c| exceeds sqrt(a^2 + b^2) = 1.
    const half_angle_case cases[] = {
        {"no solution", 0.0f, 1.0f, 2.0f, 0, 0, 0},
        {"no equation", 0.0f, 1.0f, -1.0f, 0, 0, 0},
        {"b + c = 0 gives the finite root twice", 1.0f, 1.0f, -1.0f, 1, 2 * std::atan(-1.0), 2 * std::atan(-1.0)},
        {"c = b gives x = 0 first", 1.0f, 1.0f, 1.0f, 1, 0.0, 2 * std::atan(1.0)},
        {"a = 0 gives two roots of equal magnitude", 0.0f, 0.8f, 0.48f, 1, -acos_06, acos_06},
    };
    for (const half_angle_case& c : cases) {
        SCOPED_TRACE(c.name);
        float angles[2] = {UNSET, UNSET};
        ASSERT_EQ(c.solved, solve_half_angle(c.a, c.b, c.c, angles));
        // Floats near 1.57 are about 1.2e-7 apart, so 2e-7 allows about one rounding step.
        EXPECT_NEAR(c.x0, angles[0], 2e-7);
        EXPECT_NEAR(c.x1, angles[1], 2e-7);
    }
}

TEST(SolveHalfAngle, BothAnglesSolveTheEquation) {
    // Each case has |c| below sqrt(a^2 + b^2), for example 0.5 against about 0.76 in the first, so
    // two distinct roots exist.
    const float cases[][3] = {{0.3f, -0.7f, 0.5f}, {-0.9f, 0.2f, 0.1f}, {0.05f, 0.6f, -0.58f}};
    for (const auto& c : cases) {
        float angles[2];
        ASSERT_EQ(1, solve_half_angle(c[0], c[1], c[2], angles));
        for (const float x : angles) {
            // The residual is formed in double so each float root is judged by its own error.
            EXPECT_NEAR(c[2], c[0] * std::sin(double(x)) + c[1] * std::cos(double(x)), 1e-6) << "x = " << x;
        }
        EXPECT_NE(angles[0], angles[1]);
    }
}

// ---- propagation ---------------------------------------------------------

class GyroPropagation : public ::testing::Test {
protected:
    std::uint8_t flags = 0;
    gyro_step_inputs in{};
    orientation_state est{};

    void propagate() { propagate_gyros(flags, in, est); }

    // last_step_angles are nonzero and distinct so any angle that falls back to them is visible;
    // prev_sensor_orient is a general pose so the left multiplication is tested away from the
    // identity.
    void SetUp() override {
        in.sample_rate = 160.0f;
        est.history.prev_sensor_orient = euler_matrix(0.7f, -0.3f, 0.2f);
        est.last_step_angles = vec3{{0.11f, 0.22f, 0.33f}};
    }

    void set_vectors(const vec3& previous, const vec3& present) {
        est.history.prev_mag_dir = previous;
        in.mag_dir = present;
    }

    // gyro_orient must equal euler_matrix of the step angles times the previous sensor orientation
    // bit for bit, and step_size_sq the squares summed in double from left to right and rounded to
    // float once.
    void expect_built_from_step_angles() {
        const vec3& s = est.step_angles;
        EXPECT_TRUE(
            same_bits(product(euler_matrix(s[0], s[1], s[2]), est.history.prev_sensor_orient), est.gyro_orient));
        EXPECT_EQ(float((double(s[0]) * s[0] + double(s[1]) * s[1]) + double(s[2]) * s[2]), est.step_size_sq);
    }
};

vec3 unit_vector(float x, float y, float z) {
    vec3 v{{x, y, z}};
    vec3_normalize(v);
    return v;
}

// A true rotation step turns p into m; the gyros measure what their flags
// enable, and the solved angles recover the rest. The x-gyro configuration
// solves its elevation from an approximate equation, so it comes out less
// closely.
TEST_F(GyroPropagation, RecoversATrueRotationStep) {
    struct step_case {
        std::uint8_t flags;
        vec3 truth;
        // Per-angle tolerance: a measured angle gets 1e-8 because it is only the rate divided by
        // the sample rate.
        vec3 tolerance;
        bool saved[3];  // the angles saved to last_step_angles
    };
    const vec3 previous_vectors[] = {unit_vector(0.3f, 0.5f, 0.8f), unit_vector(-0.6f, 0.2f, 0.77f)};
    const step_case cases[] = {
        {FLAG_GYRO_X, {{0.01f, 0.02f, -0.015f}}, {{1e-8f, 5e-4f, 1e-6f}}, {false, true, true}},
        {FLAG_GYRO_X, {{-0.03f, 0.01f, 0.02f}}, {{1e-8f, 5e-4f, 1e-6f}}, {false, true, true}},
        {FLAG_GYRO_Y, {{0.01f, 0.02f, -0.015f}}, {{2e-6f, 1e-8f, 2e-6f}}, {true, false, true}},
        {FLAG_GYRO_Y, {{-0.03f, 0.01f, 0.02f}}, {{5e-7f, 1e-8f, 5e-7f}}, {true, false, true}},
        {FLAG_GYRO_X | FLAG_GYRO_Y, {{0.01f, 0.02f, -0.015f}}, {{1e-8f, 1e-8f, 2e-7f}}, {false, false, true}},
        {FLAG_GYRO_X | FLAG_GYRO_Y, {{-0.03f, 0.01f, 0.02f}}, {{1e-8f, 1e-8f, 2e-7f}}, {false, false, true}},
    };
    for (const vec3& previous : previous_vectors) {
        for (const step_case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "flags " << int(c.flags) << ", step " << c.truth[0] << ", "
                                              << c.truth[1] << ", " << c.truth[2] << ", p " << previous[0]);
            // Re-running SetUp restores prev_sensor_orient and last_step_angles after the previous
            // iteration's call.
            SetUp();
            this->flags = c.flags;
            vec3 present;
            // The present vector is the true step applied to the previous one.
            mat3_mul_vec3(euler_matrix(c.truth[0], c.truth[1], c.truth[2]), previous, present);
            set_vectors(previous, present);
            // Rates are the true angles times 160; dividing by the 160 Hz sample rate recovers
            // them to float rounding. The z rate stays zero.
            in.rate = vec3{{float(c.truth[0] * 160.0), float(c.truth[1] * 160.0), 0.0f}};
            // Snapshot before the call: measured angles must leave their slots unchanged, solved
            // angles must overwrite theirs.
            const vec3 last_before = est.last_step_angles;

            propagate();

            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(c.truth[i], est.step_angles[i], c.tolerance[i]) << "angle " << i;
                const float expected_last = c.saved[i] ? est.step_angles[i] : last_before[i];
                EXPECT_EQ(expected_last, est.last_step_angles[i]) << "last angle " << i;
            }
            expect_built_from_step_angles();
        }
    }
}

TEST_F(GyroPropagation, NoTurnNoRateGivesAZeroStep) {
    set_vectors(unit_vector(0.3f, -0.5f, 0.8f), unit_vector(0.3f, -0.5f, 0.8f));
    for (const std::uint8_t flags : {FLAG_GYRO_X, FLAG_GYRO_Y, std::uint8_t(FLAG_GYRO_X | FLAG_GYRO_Y)}) {
        SCOPED_TRACE(int(flags));
        this->flags = flags;
        // Poisoning the angles stops a zero left by the previous iteration from passing the check.
        est.step_angles = vec3{{UNSET, UNSET, UNSET}};
        propagate();
        EXPECT_TRUE(near(vec3{}, est.step_angles, 0.0));
        // A zero step is an identity rotation, so gyro_orient must match the previous sensor
        // orientation with no rounding.
        EXPECT_TRUE(same_bits(est.history.prev_sensor_orient, est.gyro_orient));
        EXPECT_EQ(0.0f, est.step_size_sq);
    }
}

TEST_F(GyroPropagation, WithoutGyrosNothingMovesButTheStepSizeIsRecomputed) {
    // Neither gyro bit is set, only other flag bits, so nonzero rates and a turned vector must
    // still move nothing.
    this->flags = FLAG_ZERO_AT_START | FLAG_NO_HOLD;
    in.rate = vec3{{1.0f, -1.0f, 0.0f}};
    set_vectors(unit_vector(0.3f, -0.5f, 0.8f), unit_vector(0.5f, -0.3f, 0.8f));
    est.step_angles = vec3{{0.01f, -0.02f, 0.03f}};
    est.step_size_sq = 99.0f;
    const mat3 gyro_orient = euler_matrix(1.0f, 0.5f, 0.25f);
    est.gyro_orient = gyro_orient;
    const vec3 last = est.last_step_angles;

    propagate();

    EXPECT_TRUE(same_bits(vec3{{0.01f, -0.02f, 0.03f}}, est.step_angles));
    EXPECT_TRUE(same_bits(last, est.last_step_angles));
    EXPECT_TRUE(same_bits(gyro_orient, est.gyro_orient));
    // 99 is replaced by the size recomputed from the untouched angles: 0.0001 + 0.0004 + 0.0009,
    // about 0.0014.
    EXPECT_EQ(float((double(0.01f) * 0.01f + double(-0.02f) * -0.02f) + double(0.03f) * 0.03f), est.step_size_sq);
}

// When an angle cannot be solved it repeats the last solved value; the
// measured angles always follow the rates.
TEST_F(GyroPropagation, UnsolvableAnglesRepeatTheirLastValue) {
    struct fallback_case {
        const char* name;
        std::uint8_t flags;
        vec3 previous, present;
        vec3 rate;
        // true means angle i must equal the seeded last value exactly; false means it must differ,
        // proving it was written.
        bool falls_back[3];
    };
    // In the third case zero rates leave q = p = (1, 0, 0) and only roll falls back; in the fourth
    // only the roll equation lacks a solution, while elevation is still solved.
    const fallback_case cases[] = {
        {"x gyro, previous vector almost without z",
         FLAG_GYRO_X,
         {{0.8f, 0.595f, 0.009f}},
         {{0.6f, 0.79f, 0.1f}},
         {{0.4f, 0.0f, 0.0f}},
         {false, true, true}},
        {"y gyro, present vector almost without y",
         FLAG_GYRO_Y,
         {{0.6f, 0.3f, 0.742f}},
         {{0.6f, -0.009f, 0.8f}},
         {{0.0f, -0.4f, 0.0f}},
         {true, false, true}},
        {"both gyros, stepped vector along x",
         FLAG_GYRO_X | FLAG_GYRO_Y,
         {{1.0f, 0.0f, 0.0f}},
         {{0.6f, 0.8f, 0.0f}},
         {{0.0f, 0.0f, 0.0f}},
         {false, false, true}},
        {"x gyro, roll equation without solution",
         FLAG_GYRO_X,
         {{0.9f, 0.9f, 0.5f}},
         {{0.8f, 0.3f, 0.2f}},
         {{0.0f, 0.0f, 0.0f}},
         {false, false, true}},
    };
    for (const fallback_case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        this->flags = c.flags;
        set_vectors(c.previous, c.present);
        in.rate = c.rate;
        const vec3 last = est.last_step_angles;
        propagate();
        for (int i = 0; i < 3; ++i) {
            if (c.falls_back[i]) {
                EXPECT_EQ(last[i], est.step_angles[i]) << "angle " << i;
            } else {
                EXPECT_NE(last[i], est.step_angles[i]) << "angle " << i;
            }
        }
        if (c.flags & FLAG_GYRO_X) {
            // The float rate divided by 160 in double and rounded once; 0.4 / 160 gives 0.0025.
            EXPECT_EQ(float(c.rate[0] / 160.0), est.step_angles[0]);
        }
        if (c.flags & FLAG_GYRO_Y) {
            EXPECT_EQ(float(c.rate[1] / 160.0), est.step_angles[1]);
        }
        // Fallback angles feed gyro_orient and the step size just as solved ones do.
        expect_built_from_step_angles();
    }
}

// m2 = 0 makes both half-angle equations of the x gyro symmetric in x: of
// the two roots of equal magnitude the second is taken.
TEST_F(GyroPropagation, EqualMagnitudeRootsTakeTheSecond) {
    this->flags = FLAG_GYRO_X;
    // Zero rate means no azimuth step, so q equals p; the present vector has m2 = 0.
    set_vectors(vec3{{0.6f, 0.48f, 0.64f}}, vec3{{0.6f, 0.8f, 0.0f}});
    propagate();

    // Roll: 0*sin x + m1*cos x = q1 with q = p (no azimuth step).
    float angles[2];
    // -m2 with m2 = 0 is negative zero; 0.8 cos x = 0.48 has roots ±acos 0.6.
    ASSERT_EQ(1, solve_half_angle(-0.0f, 0.8f, 0.48f, angles));
    ASSERT_EQ(std::fabs(angles[0]), std::fabs(angles[1]));
    ASSERT_NE(angles[0], angles[1]);
    // The second root is +acos 0.6, about 0.927, hence the bound of 0.9 below.
    EXPECT_EQ(angles[1], est.step_angles[2]);
    EXPECT_GT(est.step_angles[2], 0.9f);
}

// The elevation equation of the x gyro takes -m2 as its first coefficient,
// the same as the roll equation, and not -q2.
TEST_F(GyroPropagation, XGyroElevationUsesThePresentVectorsThirdComponent) {
    this->flags = FLAG_GYRO_X;
    const vec3 p = unit_vector(0.3f, 0.5f, 0.8f);
    const vec3 m = unit_vector(0.33f, 0.45f, 0.83f);
    set_vectors(p, m);
    in.rate[0] = 3.2f;
    propagate();

    // 3.2 / 160 = 0.02, formed in double and rounded to float, as the measured angle must come
    // out.
    const float s0 = float(3.2f / 160.0);
    EXPECT_EQ(s0, est.step_angles[0]);
    vec3 q;
    mat3_mul_vec3(euler_matrix(s0, 0.0f, 0.0f), p, q);
    // The azimuth step leaves the third component alone, so -q2 = -p2, about -0.81, against -m2,
    // about -0.83; the last check can tell the two apart.
    EXPECT_EQ(p[2], q[2]);
    auto smaller_root = [](float a, float b, float c) {
        float x[2];
        EXPECT_EQ(1, solve_half_angle(a, b, c, x));
        // Picks the root of smaller magnitude; a tie goes to the second root, as in the test
        // above.
        return std::fabs(x[1]) > std::fabs(x[0]) ? x[0] : x[1];
    };
    // Roll solves -m2 sin x + m1 cos x = q1.
    EXPECT_EQ(smaller_root(-m[2], m[1], q[1]), est.step_angles[2]);
    // Elevation solves -m2 sin x + q0 cos x = m0.
    EXPECT_EQ(smaller_root(-m[2], q[0], m[0]), est.step_angles[1]);
    EXPECT_NE(smaller_root(-q[2], q[0], m[0]), est.step_angles[1]);
}

// The arcsine quotient is rounded to a float on its way into guarded_asin:
// a quotient just below 1 becomes 1 and answers +1.57079625.
TEST_F(GyroPropagation, ArcsineQuotientIsRoundedToFloat) {
    const float tiny = std::ldexp(1.0f, -30);
    // q = p with no step: quotient (0.75 * 1 - tiny * 2^-10) / (1 - 0.25).
    set_vectors(vec3{{0.5f, tiny, 0.75f}}, vec3{{0.5f, 1.0f, std::ldexp(1.0f, -10)}});
    // In double the quotient is 1 - 2^-40 / 0.75, about 1 - 1.5e-12; as a float it rounds to 1,
    // because floats just below 1 are 2^-24 apart.
    const double quotient = (0.75 - double(tiny) * std::ldexp(1.0, -10)) / 0.75;
    ASSERT_LT(quotient, 1.0);
    // float(1.5707963) rounds to 1.57079625, the value named above.
    const float half_pi = float(1.5707963);
    // asin is steep near 1: asin(1 - e) is about pi/2 - sqrt(2e), here pi/2 - 1.7e-6, many float
    // steps from half_pi, so only a rounded quotient yields half_pi.
    ASSERT_NE(float(std::asin(quotient)), half_pi);

    for (const std::uint8_t flags : {FLAG_GYRO_Y, std::uint8_t(FLAG_GYRO_X | FLAG_GYRO_Y)}) {
        SCOPED_TRACE(int(flags));
        this->flags = flags;
        propagate();
        // With zero rate a measured angle is 0, and a solved azimuth or elevation here is 0 as
        // well.
        EXPECT_EQ(0.0f, est.step_angles[0]);
        EXPECT_EQ(0.0f, est.step_angles[1]);
        EXPECT_EQ(half_pi, est.step_angles[2]);
    }
}

}  // namespace
}  // namespace tavrix
