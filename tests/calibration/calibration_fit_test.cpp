// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The field calibration fit on simulated units whose records are wrong in
// known ways: what it recovers, what it refuses, and the record it writes as
// the library's own loader reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "calibration/calibration_fit.hpp"
#include "calibration/calibration_record.hpp"
#include "calibration/sensor_alignment.hpp"
#include "conditioning/calibration.hpp"
#include "sim/simulator.hpp"

namespace tavrix::test {
namespace {

using calib::calibration_result;

// A record the unit carries that is wrong in the accelerometer (a symmetric
// stretch and an offset) or the gyro scales by these amounts.
struct record_error {
    // With every field zero, carried_record multiplies by exactly 1, adds exactly 0 and turns by
    // the identity, so the carried record matches the truth.
    double accel_stretch = 0;     // added to the matrix's diagonal and, halved, its xy pair
    double accel_offset = 0;      // volts, all axes
    double gyro_scale = 0;        // relative, both gyros
    // In degrees; the turn is multiplied onto the left of the magnetometer and accelerometer
    // matrices, while the gyro scales are left alone.
    double sensors_turn_deg = 0;  // both field sensors' axes turned about x against the gyros'
};

// One run of the recovery test; rows in RECOVERY that stop early leave mag_turn_deg at 0 and
// no_record false.
struct recovery_case {
    const char* name;
    double severity;         // of the simulator's typical magnetometer distortion
    sim::vector3 hard_iron;  // added to it
    // Passed both to the simulator settings and to default_calibration, so the recording and the
    // true record use the same format.
    int format;
    record_error record;
    double mag_turn_deg = 0;  // the magnetometer turned about z against the accelerometer
    bool no_record = false;   // the unit has no record: the fit starts from nothing
};

// Lets gtest name each parameter by its case name instead of printing the struct's bytes.
void PrintTo(const recovery_case& c, std::ostream* os) { *os << c.name; }

// A three-minute dance with a fixed seed, so every case sees the same motion. The distortion is
// scaled by severity against the simulated field's strength; the case's hard iron is then added on
// top, and the magnetometer is turned last.
sim::simulation_settings dance(const recovery_case& c) {
    sim::simulation_settings s = sim::typical_settings(sim::profile_id::dance);
    s.format = c.format;
    s.seconds = 180;
    s.seed = 7;
    s.mag_distortion = sim::typical_distortion(c.severity, s.field.magnetic_strength);
    for (int i = 0; i < 3; ++i) {
        s.mag_distortion.hard_iron[std::size_t(i)] += c.hard_iron[std::size_t(i)];
    }
    sim::turn_magnetometer(s.mag_distortion, c.mag_turn_deg);
    return s;
}

// Builds the record a unit would carry from its true calibration, with the errors in e applied,
// and returns it encoded. For accel_stretch 0.04 on a diagonal of 1, each diagonal entry becomes
// 1.04 and the xy and yx entries each gain 0.02.
sim::cal_bytes carried_record(const sim::sensor_calibration& truth, const record_error& e) {
    sim::sensor_calibration carried = truth;
    for (int i = 0; i < 3; ++i) {
        // Indices 0, 4 and 8 are the diagonal of a row-major 3x3 matrix.
        carried.accel_matrix[4 * i] = float(double(truth.accel_matrix[4 * i]) * (1.0 + e.accel_stretch));
        carried.accel_offset[i] = float(double(truth.accel_offset[i]) + e.accel_offset);
    }
    // Entries 1 and 3 are xy and yx; adding the same amount to both keeps the stretch symmetric.
    carried.accel_matrix[1] = float(double(truth.accel_matrix[1]) + e.accel_stretch / 2);
    carried.accel_matrix[3] = float(double(truth.accel_matrix[3]) + e.accel_stretch / 2);
    // Only the two gyro scales are changed; any third scale is left as the truth has it.
    for (int g = 0; g < 2; ++g) {
        carried.gyro_scale[g] = float(double(truth.gyro_scale[g]) * (1.0 + e.gyro_scale));
    }
    const double a = e.sensors_turn_deg * 3.141592653589793 / 180.0;
    // A row-major rotation by a about x.
    const double turn[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    // Both field sensors get the same turn and the gyros get none, so the field sensors turn
    // together relative to the gyros.
    for (mat3* m : {&carried.mag_matrix, &carried.accel_matrix}) {
        // The product must read the unturned matrix; writing in place would feed already-turned
        // entries into later sums.
        const mat3 before = *m;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) {
                    sum += turn[3 * r + k] * double(before[3 * k + c]);
                }
                (*m)[3 * r + c] = float(sum);
            }
        }
    }
    return sim::encode_calibration(carried);
}

// `carried` empty: the unit has no record.
calibration_result fit(const sim::simulation_settings& settings, const std::uint8_t* carried,
                       calib::calibration_accumulator& acc, const calib::fit_limits& limits = {}) {
    // Used only when there is no carried record: start_from_nothing then takes its starting values
    // from the nominal record.
    const tavrix::cal_record_bytes nominal = calib::nominal_record();
    if (carried == nullptr) {
        calib::start_from_nothing(acc, nominal.data());
    } else {
        std::string why;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a
        // refused start is reported, and the fit still runs to the end.
        EXPECT_TRUE(calib::start_accumulator(acc, carried, why)) << why;
    }
    sim::simulation_stream stream = sim::start_simulation(settings);
    sim::stream_record record;
    // Every simulated record goes to the accumulator in stream order; finish_fit is called only
    // after the stream ends.
    while (sim::next_record(stream, record)) {
        calib::add_record(acc, record.bytes.data());
    }
    return calib::finish_fit(acc, limits);
}

// Angle in degrees between a calibrated vector and a reference vector. The cosine is clamped at 1
// so that rounding just above 1 cannot make acos return NaN; 57.29577951308232 is 180/pi.
double angle_deg(const vec3& a, const sim::vector3& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double na = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(std::fmin(1.0, dot / (na * nb))) * 57.29577951308232;
}

// Fields in order: name, severity, extra hard iron, format, record error, magnetometer turn,
// no_record. For example, "distortion and an accelerometer off" stretches the accelerometer by
// 0.04 and offsets it by 0.03 V.
constexpr recovery_case RECOVERY[] = {
    {"record right", 0, {}, 0, {}},
    {"hard iron only", 0, {0.3, -0.25, 0.2}, 0, {}},
    {"half the typical distortion", 0.5, {}, 0, {}},
    {"typical distortion", 1, {}, 0, {}},
    {"typical distortion, format 1", 1, {}, 1, {}},
    {"distortion and an accelerometer off", 1, {}, 0, {0.04, 0.03, 0}},
    {"distortion and gyro scales off by 8 %", 1, {}, 0, {0, 0, 0.08}},
    {"rotated magnetometer", 1, {}, 0, {}, 3.0},
    {"record's sensors turned 2 degrees against the gyros", 1, {}, 0, {0, 0, 0, 2.0}},
    {"no record", 1, {}, 0, {}, 0, true},
    {"no record, format 1", 1, {}, 1, {}, 0, true},
    {"no record, rotated magnetometer", 1, {}, 0, {}, -3.0, true},
};

class FieldCalibrationRecovery : public ::testing::TestWithParam<recovery_case> {};

TEST_P(FieldCalibrationRecovery, NewRecordReadsTheTrueFieldsThroughTheLibrary) {
    const recovery_case& c = GetParam();
    const sim::simulation_settings settings = dance(c);
    const sim::sensor_calibration truth = sim::default_calibration(c.format);
    // A unit with no record still needs base bytes for updated_record, so the nominal record
    // stands in here while fit itself is given nullptr.
    const sim::cal_bytes carried =
        c.no_record ? sim::cal_bytes(calib::nominal_record()) : carried_record(truth, c.record);
    calib::calibration_accumulator acc;
    const calibration_result result = fit(settings, c.no_record ? nullptr : carried.data(), acc);
    // Fatal, because the loader checks below make no sense on a refused fit.
    ASSERT_TRUE(result.usable) << result.refusal;
    EXPECT_EQ(result.verdict, "good") << result.reason;
    EXPECT_GT(result.coverage, 0.7);
    EXPECT_LT(result.residual_rms, 0.002);
    EXPECT_NEAR(result.dip_deg, 60.0, 0.2);

    // The new record through the library's own loader and calibration step,
    // at poses all round the sphere, against the fields the unit felt.
    const tavrix::cal_record_bytes written = calib::updated_record(carried.data(), result.values);
    // The new record is judged only through load_calibration and calibrate_inputs, the path the
    // library itself uses.
    sensor_calibration loaded{};
    vec3 gyro_zero{};
    load_calibration(written.data(), loaded, gyro_zero);
    double worst_mag_deg = 0;
    double worst_accel_g = 0;
    double strength_min = 1e9;
    double strength_max = 0;
    // Yaw steps by 37 degrees and roll by 53 degrees, while pitch climbs from -80 to 79.2 at i =
    // 199, so the 200 poses spread round the sphere.
    for (int i = 0; i < 200; ++i) {
        const sim::pose pose = sim::pose_degrees(37.0 * i, -80.0 + 0.8 * i, 53.0 * i);
        sim::sensor_vectors felt = sim::sensor_vectors_at(settings.field, pose);
        // The undistorted field is kept as the reference: the calibrated vector must point where
        // the field is, not where the distorted magnetometer reads it.
        const sim::vector3 field = felt.magnetic;
        sim::distort(settings.mag_distortion, felt.magnetic);
        // Voltages come from the true calibration with the true gyro offsets, so any error left
        // over belongs to the written record.
        const sim::channel_voltages volts =
            sim::sensor_voltages(truth, felt, {}, {double(truth.gyro_offset[0]), double(truth.gyro_offset[1])});
        decoded_sample sample{};
        for (int ch = 0; ch < 8; ++ch) {
            sample.volts[ch] = float(volts[std::size_t(ch)]);
        }
        calibrated_inputs out;
        // Flags 0: only the field vectors are checked here.
        calibrate_inputs(sample, loaded, gyro_zero, 0, out);
        worst_mag_deg = std::fmax(worst_mag_deg, angle_deg(out.mag_cal, field));
        // The spread of calibrated strengths across all poses, taken against the fitted strength,
        // must stay under 0.3 %, so the corrected field lies on a sphere.
        const double strength =
            std::sqrt(double(out.mag_cal[0]) * out.mag_cal[0] + double(out.mag_cal[1]) * out.mag_cal[1] +
                      double(out.mag_cal[2]) * out.mag_cal[2]);
        strength_min = std::fmin(strength_min, strength);
        strength_max = std::fmax(strength_max, strength);
        for (int k = 0; k < 3; ++k) {
            // Per-axis error against the gravity the unit felt, in g.
            worst_accel_g = std::fmax(worst_accel_g, std::fabs(out.accel_cal[k] - felt.gravity[std::size_t(k)]));
        }
    }
    // From nothing the sensors' common frame comes from a handful of turns
    // between still poses, a little less sure than a record's.
    EXPECT_LT(worst_mag_deg, c.no_record ? 0.3 : 0.1);
    EXPECT_LT((strength_max - strength_min) / result.field_strength, 0.003);
    EXPECT_LT(worst_accel_g, c.no_record ? 0.006 : 0.003);
    // The turn is checked only when the magnetometer was turned and a record was carried; the
    // from-nothing turned case is judged only by the pose checks above.
    if (c.mag_turn_deg != 0 && !c.no_record) {
        ASSERT_TRUE(result.mag_turn_fitted) << result.mag_turn_note;
        EXPECT_NEAR(result.mag_turn_deg, std::fabs(c.mag_turn_deg), 0.1);
        // The fitted turn is reported as a size and an axis, so the sign of the turn shows up as
        // the sign of the axis's z component.
        EXPECT_NEAR(result.mag_turn_axis[2], c.mag_turn_deg > 0 ? 1.0 : -1.0, 0.01);
    }
    // This also checks the 8 % gyro error case: the loaded scales must come back within 0.5 % of
    // the truth.
    for (int g = 0; g < 2; ++g) {
        EXPECT_NEAR(loaded.gyro_scale[g] / truth.gyro_scale[g], 1.0, 0.005) << "gyro " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(Distortions, FieldCalibrationRecovery, ::testing::ValuesIn(RECOVERY));

// One recording that the fit must refuse, with the phrase the refusal has to contain.
struct refusal_case {
    const char* name;
    sim::profile_id profile;
    double seconds;
    const char* says;  // part of the refusal
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

constexpr refusal_case REFUSALS[] = {
    {"a pan only", sim::profile_id::pan, 0, "turned about one axis only"},
    {"held still", sim::profile_id::still, 0, "hardly turned"},
    {"a nod only", sim::profile_id::nod, 0, "of directions"},
    {"half a second", sim::profile_id::dance, 0.5, "usable records"},
};

class FieldCalibrationRefusal : public ::testing::TestWithParam<refusal_case> {};

// Each recording lacks some motion. The carried record is the right one for format 0, so the
// refusal can only come from the motion.
TEST_P(FieldCalibrationRefusal, SaysWhatIsMissing) {
    const refusal_case& c = GetParam();
    sim::simulation_settings settings = sim::typical_settings(c.profile);
    settings.seconds = c.seconds;
    settings.mag_distortion = sim::typical_distortion(1, 1);
    calib::calibration_accumulator acc;
    const sim::cal_bytes record = sim::encode_calibration(sim::default_calibration(0));
    const calibration_result result = fit(settings, record.data(), acc);
    EXPECT_FALSE(result.usable);
    // A substring check, so the rest of the refusal text may change freely.
    EXPECT_NE(result.refusal.find(c.says), std::string::npos) << result.refusal;
}

INSTANTIATE_TEST_SUITE_P(Recordings, FieldCalibrationRefusal, ::testing::ValuesIn(REFUSALS));

// With no record, what a record would have kept must be measured; a
// recording that cannot measure it is refused with the motion it lacks.
struct from_nothing_case {
    const char* name;
    double seconds;  // of the dance
    // For the second row this is raised to 6 through fit_limits.
    int gyro_turns;  // needed per gyro
    const char* says;
};

void PrintTo(const from_nothing_case& c, std::ostream* os) { *os << c.name; }

// The first row's 120 s dance gives 7 still poses against the 9 required. The second row's 180 s
// dance meets that count but not 6 turns per gyro.
constexpr from_nothing_case FROM_NOTHING_REFUSALS[] = {
    {"too few still poses", 120, 2, "7 still poses, the fit needs 9"},
    {"too few turns about each gyro's axis", 180, 6, "turns about its axis between still poses, the fit needs 6"},
};

class FieldCalibrationFromNothing : public ::testing::TestWithParam<from_nothing_case> {};

TEST_P(FieldCalibrationFromNothing, RefusesWhatTheRecordingCannotMeasure) {
    const from_nothing_case& c = GetParam();
    sim::simulation_settings settings = sim::typical_settings(sim::profile_id::dance);
    settings.seconds = c.seconds;
    settings.seed = 7;
    calib::fit_limits limits;
    // Raising min_gyro_turns makes the turns, rather than the still poses, the motion the
    // recording lacks.
    limits.min_gyro_turns = c.gyro_turns;
    calib::calibration_accumulator acc;
    const calibration_result result = fit(settings, nullptr, acc, limits);
    EXPECT_FALSE(result.usable);
    // A from-nothing refusal must say so, as well as naming the missing motion.
    EXPECT_NE(result.refusal.find("with no record"), std::string::npos) << result.refusal;
    EXPECT_NE(result.refusal.find(c.says), std::string::npos) << result.refusal;
}

INSTANTIATE_TEST_SUITE_P(Recordings, FieldCalibrationFromNothing, ::testing::ValuesIn(FROM_NOTHING_REFUSALS));

TEST(FieldCalibrationAlignment, ATurnTheStillPosesCannotShowIsLeftAsTheRecordHasIt) {
    // A pan: every still pose faces east the same way in the sensor's axes.
    std::vector<calib::vec3d> fields;
    std::vector<calib::vec3d> ups;
    // Each field has a horizontal part of 0.5 and a vertical part of -0.866, so its length is
    // about 1. The heading advances 0.5 rad per pose, and up never changes.
    for (int i = 0; i < 12; ++i) {
        const double a = 0.5 * i;
        fields.push_back({0.5 * std::cos(a), 0.5 * std::sin(a), -0.866});
        ups.push_back({0, 0, 1});
    }
    // Because up is the same in every pose, a turn about the up axis changes nothing the fit can
    // compare, so no alignment is measured.
    const calib::alignment_fit fit = calib::fit_magnetometer_alignment(fields, ups, 9);
    EXPECT_FALSE(fit.measured);
    EXPECT_NE(fit.why_not.find("different ways"), std::string::npos) << fit.why_not;
}

TEST(FieldCalibrationRecord, OnlyTheRefittedFieldsChangeAndTheLoaderReadsThemBack) {
    sim::cal_bytes old = sim::encode_calibration(sim::default_calibration(0));
    // Bytes the library never reads, and the gyro matrix's off-diagonal,
    // must come through untouched.
    for (std::size_t i = 4; i < 32; ++i) {
        old[i] = static_cast<std::uint8_t>(i * 7);
    }
    old[cal_layout::GYRO_MATRIX + 4] = 0x5A;
    calib::calibration_values values;
    values.mag_offset = {0.1, -0.2, 0.3};
    values.mag_matrix = {1.1, 0.01, 0.02, 0.01, 0.9, 0.03, 0.02, 0.03, 1.2};
    values.accel_offset = {0.01, 0.02, 0.03};
    values.accel_matrix = {1.3, 0, 0, 0, 1.2, 0, 0, 0, 1.25};
    // These go into the x and y diagonal entries of the gyro matrix, bytes 0 to 3 and 16 to 19
    // from GYRO_MATRIX.
    values.gyro_scale[0] = 2.7;
    values.gyro_scale[1] = 2.3;
    const tavrix::cal_record_bytes written = calib::updated_record(old.data(), values);
    // The written record must be the full 336-byte layout, carrying the valid marker.
    EXPECT_EQ(written.size(), 336u);
    EXPECT_EQ(calibration_marker(written.data()), cal_layout::VALID_MARKER);

    sensor_calibration loaded{};
    vec3 gyro_zero{};
    load_calibration(written.data(), loaded, gyro_zero);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.mag_offset[i], float(values.mag_offset[std::size_t(i)]));
        EXPECT_EQ(loaded.accel_offset[i], float(values.accel_offset[std::size_t(i)]));
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(loaded.mag_matrix[i], float(values.mag_matrix[std::size_t(i)]));
        EXPECT_EQ(loaded.accel_matrix[i], float(values.accel_matrix[std::size_t(i)]));
    }
    EXPECT_EQ(loaded.gyro_scale[0], 2.7f);
    EXPECT_EQ(loaded.gyro_scale[1], 2.3f);
    EXPECT_EQ(loaded.gyro_scale[2], 0.0f);  // z, carried over

    // Twelve floats from MAG_OFFSET are the magnetometer offset and matrix; the accelerometer's 48
    // bytes and the two gyro diagonal floats are listed below.
    const auto field = [](std::size_t at, std::size_t count) {
        return at >= cal_layout::MAG_OFFSET && at < cal_layout::MAG_OFFSET + 4 * count;
    };
    // Every byte outside the refitted ranges, the patterned bytes and the gyro off-diagonal
    // included, must equal the old record's byte.
    for (std::size_t i = 0; i < 336; ++i) {
        const bool refitted = field(i, 12) || (i >= cal_layout::ACCEL_OFFSET && i < cal_layout::ACCEL_OFFSET + 48) ||
                              (i >= cal_layout::GYRO_MATRIX && i < cal_layout::GYRO_MATRIX + 4) ||
                              (i >= cal_layout::GYRO_MATRIX + 16 && i < cal_layout::GYRO_MATRIX + 20);
        if (!refitted) {
            EXPECT_EQ(written[i], old[i]) << "byte " << i;
        }
    }
}

TEST(FieldCalibrationStart, RefusesRecordsItCannotTraceBack) {
    // A zero in the magnetometer matrix's first element is the form of a record with no
    // magnetometer calibration.
    sim::sensor_calibration empty = sim::default_calibration(0);
    empty.mag_matrix[0] = 0;
    // A zero third row makes the accelerometer matrix singular, so it cannot be inverted to
    // recover raw readings.
    sim::sensor_calibration singular = sim::default_calibration(0);
    for (int i = 0; i < 3; ++i) {
        singular.accel_matrix[6 + i] = 0;
    }
    sim::sensor_calibration not_finite = sim::default_calibration(0);
    not_finite.mag_offset[1] = std::nanf("");
    // Each must be refused with a non-empty reason.
    for (const sim::sensor_calibration& cal : {empty, singular, not_finite}) {
        const sim::cal_bytes bytes = sim::encode_calibration(cal);
        calib::calibration_accumulator acc;
        std::string why;
        EXPECT_FALSE(calib::start_accumulator(acc, bytes.data(), why));
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace tavrix::test
